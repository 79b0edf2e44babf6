#include "analysis/ClusterProbe.h"

#include "analysis/SlackTotals.h"
#include "helper/FreeSpaceRecord.h"
#include "helper/HelperExit.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Int32Math.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/ProgramEnd.h"
#include "platform/SafeFile.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QByteArray>
#include <QFile>
#include <QLatin1StringView>

namespace analysis {

namespace {

constexpr int kSectorBytes = 512;
constexpr int kFailureExitCode = 1;
// How long a helper that has written its answer gets to end by itself.
constexpr std::chrono::milliseconds kHelperExitGrace{1000};

QString HelperName() { return QLatin1StringView(kHelperName); }
QString ResultName() { return QLatin1StringView(kResultFile); }
QString HostText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

bool IsFolder(const std::string& path) {
  try {
    return (platform::QueryPath(path).attributes & platform::kAttrDirectory) != 0;
  } catch (const platform::RuntimeError&) {
    return false;
  }
}

[[noreturn]] void ThrowNoClusterSize(int number, const QString& why) {
  throw platform::RuntimeError(
      number, QStringLiteral("Das Hilfsprogramm %1 lieferte keine gültige Clustergröße (%2).")
                  .arg(HelperName(), why));
}

ClusterSize Decode(const QByteArray& record) {
  if (record.size() < 8) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("Ergebnis nur %1 Byte lang").arg(record.size()));
  }
  if (helper::IsUnknownClusterSize(record)) return {};
  const std::int32_t sectors = QZSAMMLUNG2DIVFU::BytesToLong(record.mid(4, 4));
  if (sectors <= 0) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("%1 Sektoren je Cluster").arg(sectors));
  }
  ClusterSize size;
  try {
    size.bytes = platform::CheckedMul(sectors, kSectorBytes);
  } catch (const platform::RuntimeError&) {
    ThrowNoClusterSize(platform::kOverflow, QStringLiteral("%1 Sektoren je Cluster").arg(sectors));
  }
  // Only a size that is one of the rows has a row: rounding the logarithm
  // would pass 1536 bytes off as 2048.
  for (int row = 0; row < kRowCount; ++row) {
    if (size.bytes == RowClusterBytes(row)) size.index = row;
  }
  return size;
}

[[noreturn]] void ThrowNoDriveC(const platform::DriveMap& drives) {
  QString text = QStringLiteral(
                     "Laufwerk C: ist keinem Ordner zugeordnet; das Hilfsprogramm %1 kann "
                     "seine Ergebnisdatei %2 daher nicht anlegen.")
                     .arg(HelperName(), ResultName());
  if (!drives.Problems().isEmpty()) {
    text += QStringLiteral(" Ursache: ") + drives.Problems().join(QStringLiteral("; ")) +
            u'.';
  }
  throw platform::RuntimeError(platform::kDeviceUnavailable, text);
}

// What a helper's exit code says when it ended without a result: the error
// number and the message, in which {helper}, {result} and {folder} stand for
// the helper's path, the result file and the host folder of drive C:.
struct ExitReason {
  int exitCode;
  int number;
  const char16_t* text;
};

constexpr ExitReason kExitReasons[] = {
    {helper::kNoDriveC, platform::kDeviceUnavailable,
     u"Dem Hilfsprogramm {helper} ist Laufwerk C: keinem Ordner zugeordnet; es kann seine "
     u"Ergebnisdatei {result} nicht anlegen."},
    {helper::kNoPermission, platform::kPermissionDenied,
     u"Das Hilfsprogramm {helper} darf im Ordner von Laufwerk C: ({folder}) keine Datei anlegen "
     u"(keine Schreibberechtigung)."},
    {helper::kReadOnly, platform::kPermissionDenied,
     u"Das Hilfsprogramm {helper} kann im Ordner von Laufwerk C: ({folder}) nicht schreiben: der "
     u"Datenträger ist schreibgeschützt."},
    {helper::kDiskFull, platform::kDiskFull,
     u"Das Hilfsprogramm {helper} kann seine Ergebnisdatei {result} nicht schreiben: der "
     u"Datenträger von Laufwerk C: ({folder}) ist voll."},
    {helper::kNameTaken, platform::kPathFileAccess,
     u"Im Ordner von Laufwerk C: ({folder}) liegt ein Ordner namens __7303__.tmp; er verhindert "
     u"die Ergebnisdatei {result}."},
    {helper::kNoFolder, platform::kPathNotFound,
     u"Der Ordner von Laufwerk C: ({folder}) existiert nicht; das Hilfsprogramm {helper} kann "
     u"dort keine Ergebnisdatei anlegen."},
    {helper::kWriteFailed, platform::kPathFileAccess,
     u"Das Hilfsprogramm {helper} konnte seine Ergebnisdatei {result} im Ordner von Laufwerk C: "
     u"({folder}) nicht schreiben."},
};

[[noreturn]] void ThrowExitReason(int exitCode, const QString& helper, const std::string& cRoot) {
  for (const ExitReason& reason : kExitReasons) {
    if (reason.exitCode != exitCode) continue;
    QString text = QString::fromUtf16(reason.text);
    text.replace(QStringLiteral("{helper}"), helper)
        .replace(QStringLiteral("{result}"), ResultName())
        .replace(QStringLiteral("{folder}"), HostText(cRoot));
    throw platform::RuntimeError(reason.number, text);
  }
  throw platform::RuntimeError(
      platform::kFileNotFound,
      exitCode == helper::kSuccess
          ? QStringLiteral("Das Hilfsprogramm %1 wurde beendet, ohne ein Ergebnis zu liefern.")
                .arg(helper)
          : QStringLiteral("Das Hilfsprogramm %1 wurde mit dem Code %2 beendet, ohne ein "
                           "Ergebnis zu liefern.")
                .arg(helper)
                .arg(exitCode));
}

// The reason a helper gave for ending without a result.
[[noreturn]] void ThrowEndedWithoutResult(const platform::ChildProgram::Ending& ending,
                                          const QString& helper, const std::string& cRoot) {
  if (!ending.exited) {
    throw platform::RuntimeError(
        platform::kFileNotFound,
        QStringLiteral("Das Hilfsprogramm %1 wurde durch das Signal %2 abgebrochen, ohne ein "
                       "Ergebnis zu liefern.")
            .arg(helper)
            .arg(ending.code));
  }
  ThrowExitReason(ending.code, helper, cRoot);
}

// Whatever way the probe is left, the helper is ended and reaped and the
// result name removed, so that no late answer is left for the next run.
class HelperRun {
 public:
  HelperRun(platform::ChildProgram helper, std::string resultPath)
      : helper_(std::move(helper)), resultPath_(std::move(resultPath)) {}
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;
  ~HelperRun() {
    helper_.End();
    try {
      platform::RemoveName(resultPath_);
    } catch (const platform::RuntimeError&) {
      // Only a folder can hold the name so; the next probe reports it.
    }
  }
  platform::ChildProgram& Helper() { return helper_; }

 private:
  platform::ChildProgram helper_;
  std::string resultPath_;
};

}  // namespace

QString DriveSpecOf(const QString& driveListEntry) {
  const QString upper = driveListEntry.toUpper();
  const qsizetype blank = upper.indexOf(QLatin1Char(' '));
  return blank < 0 ? upper : upper.left(blank);
}

ClusterSize ProbeClusterSize(const QString& driveSpec, AnalysisView& view,
                             const ProbeSettings& settings) {
  const platform::DriveMap& drives =
      settings.drives != nullptr ? *settings.drives : platform::DriveMap::FromEnvironment();
  const platform::Drive* driveC = drives.Find(u'C');
  if (driveC == nullptr) ThrowNoDriveC(drives);
  const std::string resultPath = drives.ToHostPath(ResultName());

  // Whatever an earlier run left behind must not pass for this run's answer.
  try {
    platform::RemoveName(resultPath);
  } catch (const platform::RuntimeError&) {
    // A folder of that name blocks every answer; a file that may not be
    // removed (another user's, in a shared folder) keeps the system's reason.
    if (IsFolder(resultPath)) ThrowExitReason(helper::kNameTaken, QString(), driveC->Root());
    throw;
  }

  const QString helper = settings.helperPath.isEmpty() ? QZSAMMLUNG2DIVFU::AppPath() + HelperName()
                                                       : settings.helperPath;
  const QByteArray driveMap = drives.ToVariable();
  platform::ChildProgram child;
  try {
    child = platform::ChildProgram::Start(platform::DriveMap::FromEnvironment().ToHostPath(helper),
                                          {driveSpec},
                                          {{QByteArray(platform::kDriveMapVariable), driveMap}});
  } catch (const platform::RuntimeError& error) {
    throw platform::RuntimeError(
        error.Number(), QStringLiteral("Das Hilfsprogramm %1 konnte nicht gestartet werden: %2.")
                            .arg(helper, error.Detail().isEmpty() ? error.Description() : error.Detail()));
  }
  HelperRun run(std::move(child), resultPath);

  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  while (!platform::NameExists(resultPath)) {
    // A closed window ends the wait before anything else is judged.
    if (!view.ProcessEvents()) throw RunCancelled();
    if (!run.Helper().Running()) {
      // It may have written its answer just before it ended.
      if (platform::NameExists(resultPath)) break;
      ThrowEndedWithoutResult(run.Helper().HowEnded(), helper, driveC->Root());
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw platform::RuntimeError(
          platform::kDeviceUnavailable,
          QStringLiteral("Das Hilfsprogramm %1 hat nicht rechtzeitig geantwortet.").arg(helper));
    }
    // Waiting on the helper's end instead of sleeping also wakes at once
    // when it ends.
    run.Helper().WaitForEnd(settings.pollInterval);
  }

  QByteArray record;
  try {
    record = platform::ReadOwnFile(resultPath, kMaxResultBytes);
  } catch (const platform::RuntimeError& error) {
    throw platform::RuntimeError(
        error.Number(),
        QStringLiteral("Die Ergebnisdatei %1 ist ungültig und wurde nicht gelesen (%2).")
            .arg(ResultName(), error.Detail().isEmpty() ? error.Description() : error.Detail()));
  }
  platform::RemoveName(resultPath);
  run.Helper().WaitForEnd(kHelperExitGrace);

  if (record.startsWith("QZ")) {
    platform::MsgBox(QStringLiteral("Das Programm konnte das angegeben Laufwerk nicht korrekt "
                                    "analysieren und wird daher jetzt abgebrochen."),
                     platform::MessageIcon::kStop, QString::fromUtf8(product::kTitle));
    platform::EndProgram(kFailureExitCode);
  }
  return Decode(record);
}

}  // namespace analysis
