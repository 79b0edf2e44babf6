// The cluster-size helper: started by the program with a drive designator
// ("C:"), it leaves the drive's extended free-space record in the result
// file on drive C:, or "QZ" and a reason when it cannot.

#include "analysis/ClusterProbe.h"
#include "helper/FreeSpaceRecord.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/VolumeInfo.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <exception>
#include <string>

namespace {

enum ExitCode : int {
  kSuccess = 0,
  kFailureReported = 1,
  // The result file could not be written, so the failure is only on stderr.
  kNothingWritten = 2,
};

void Complain(const QString& text) {
  std::fprintf(stderr, "__7303__.com: %s\n", text.toLocal8Bit().constData());
}

// The host folder of the drive named by the one argument. Only a letter and
// a colon are accepted: the result must describe a drive's own volume, not
// some folder a path happens to name.
std::string DriveRoot(const platform::DriveMap& drives, int argc, char** argv) {
  if (argc != 2) {
    throw platform::RuntimeError(platform::kInvalidArgument,
                                 QStringLiteral("Aufruf: __7303__.com <Laufwerk:>"));
  }
  const QString spec = QString::fromLocal8Bit(argv[1]);
  const bool isDesignator = spec.size() == 2 && spec[0].isLetter() &&
                            spec[0].unicode() < 0x80 && spec[1] == u':';
  if (!isDesignator) {
    throw platform::RuntimeError(platform::kInvalidArgument,
                                 QStringLiteral("keine Laufwerksangabe: %1").arg(spec));
  }
  const platform::Drive* drive = drives.Find(spec[0]);
  if (drive == nullptr) {
    throw platform::RuntimeError(platform::kDeviceUnavailable, spec.toUpper());
  }
  return drive->Root();
}

// Writes under a temporary name beside the target and renames it, so that
// the program, which reads the file as soon as it exists, never sees it
// half written. A failed write leaves neither file behind.
bool WriteResult(const std::string& hostPath, const QByteArray& content, QString& error) {
  QSaveFile file(QString::fromStdString(hostPath));
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
      !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resultPath;
  try {
    const platform::DriveMap& drives = platform::DriveMap::FromEnvironment();
    resultPath = drives.ToHostPath(QString::fromLatin1(analysis::kResultFile));

    QByteArray content;
    int exitCode = kSuccess;
    try {
      content = helper::BuildFreeSpaceRecord(
          platform::QueryVolumeInfo(DriveRoot(drives, argc, argv)));
    } catch (const platform::RuntimeError& error) {
      content = helper::BuildFailureRecord(error.Description());
      exitCode = kFailureReported;
      Complain(error.Description());
    } catch (const std::exception& error) {
      const QString reason = QString::fromLocal8Bit(error.what());
      content = helper::BuildFailureRecord(reason);
      exitCode = kFailureReported;
      Complain(reason);
    }

    QString writeError;
    if (!WriteResult(resultPath, content, writeError)) {
      Complain(QStringLiteral("%1: %2").arg(QString::fromStdString(resultPath), writeError));
      return kNothingWritten;
    }
    return exitCode;
  } catch (const platform::RuntimeError& error) {
    Complain(QStringLiteral("Ergebnisdatei %1 nicht erreichbar: %2")
                 .arg(QString::fromLatin1(analysis::kResultFile), error.Description()));
  } catch (const std::exception& error) {
    Complain(QString::fromLocal8Bit(error.what()));
  }
  return kNothingWritten;
}
