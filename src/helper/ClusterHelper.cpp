// The cluster-size helper: started by the program with a drive designator
// ("C:"), it leaves the drive's extended free-space record in the result
// file on drive C:, or "QZ" and a reason when it cannot measure the drive.
// When it cannot write the result file at all, its exit code says why
// (HelperProtocol.h) and standard error says it in words.

#include "helper/FreeSpaceRecord.h"
#include "helper/HelperProtocol.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Process.h"
#include "platform/SafeFile.h"
#include "platform/VolumeInfo.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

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
  const bool isDesignator =
      spec.size() == 2 && spec[0].isLetter() && spec[0].unicode() < 0x80 && spec[1] == u':';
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

// The record of the asked drive, or "QZ" and the reason.
QByteArray Measure(const platform::DriveMap& drives, int argc, char** argv, int& exitCode) {
  try {
    return helper::BuildFreeSpaceRecord(platform::QueryVolumeInfo(DriveRoot(drives, argc, argv)));
  } catch (const platform::RuntimeError& error) {
    exitCode = helper::kHelperFailureReported;
    Complain(error.Description());
    return helper::BuildFailureRecord(error.Description());
  } catch (const std::exception& error) {
    exitCode = helper::kHelperFailureReported;
    const QString reason = QString::fromLocal8Bit(error.what());
    Complain(reason);
    return helper::BuildFailureRecord(reason);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::EndWithParent();
  try {
    // The program hands over the map its window shows, so both resolve
    // every letter alike.
    const platform::DriveMap& drives = platform::DriveMap::FromEnvironment();
    if (drives.Find(u'C') == nullptr) {
      Complain(QStringLiteral("Laufwerk C: ist keinem Ordner zugeordnet"));
      return helper::kHelperNoDriveC;
    }
    const std::string resultPath = drives.ToHostPath(QString::fromLatin1(helper::kResultFile));

    int exitCode = helper::kHelperSuccess;
    // Measured before the result file is begun, so that a helper ended
    // while it waits for a slow volume leaves no temporary file behind.
    const QByteArray content = Measure(drives, argc, argv, exitCode);

    // Ended by the program (or with it) from now on, the helper leaves no
    // temporary file. Not before: while it measures, SIGTERM keeps its
    // default action, which also ends a wait on a hanging file system.
    platform::RemoveTemporaryOnTermination();

    const platform::WriteOutcome written = platform::ReplaceFile(resultPath, content);
    if (!written.Succeeded()) {
      Complain(QStringLiteral("%1 (%2): %3")
                   .arg(platform::HostPathText(resultPath),
                        QString::fromUtf8(platform::WriteStepName(written.step)),
                        QString::fromLocal8Bit(std::strerror(written.error))));
      return helper::ExitForWriteError(written.error,
                                       written.step == platform::WriteStep::kRename);
    }
    return exitCode;
  } catch (const std::exception& error) {
    Complain(QString::fromLocal8Bit(error.what()));
  }
  return helper::kHelperWriteFailed;
}
