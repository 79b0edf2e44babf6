#include "analysis/ClusterProbe.h"

#include "analysis/SlackTotals.h"
#include "helper/HelperProtocol.h"
#include "platform/Errors.h"
#include "platform/HostNames.h"
#include "platform/Int32Math.h"
#include "platform/Process.h"
#include "platform/RunFolder.h"
#include "platform/SafeFile.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QByteArray>
#include <QLatin1StringView>

#include <memory>

namespace analysis {

namespace {

// How long a helper that has written its answer gets to end by itself.
constexpr std::chrono::milliseconds kHelperExitGrace{1000};

QString HelperName() { return QLatin1StringView(helper::kHelperName); }
QString ResultName() { return QLatin1StringView(helper::kResultFile); }

// Every host path in the probe's messages is shown through this one routine.
QString Shown(const std::string& hostPath) { return platform::HostPathText(hostPath); }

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
  const std::int32_t sectors =
      QZSAMMLUNG2DIVFU::BytesToLong(record.mid(helper::kFieldSectorsPerCluster, 4));
  // No sectors per cluster and no bytes per sector: the helper's record for
  // a volume that reports no usable cluster size. A record with sectors of
  // 512 bytes but none per cluster stays an error.
  if (sectors == 0 && record.size() >= helper::kFieldBytesPerSector + 4 &&
      QZSAMMLUNG2DIVFU::BytesToLong(record.mid(helper::kFieldBytesPerSector, 4)) == 0) {
    return {};
  }
  if (sectors <= 0) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("%1 Sektoren je Cluster").arg(sectors));
  }
  ClusterSize size;
  try {
    size.bytes = platform::CheckedMul(sectors, std::int32_t(helper::kSectorBytes));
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

// The reasons the probe gives, each with its error number and its message,
// in which {helper}, {result} and {folder} stand for the helper's host path,
// the result file and the host folder of drive C:.
struct Reason {
  int code;
  int number;
  const char16_t* text;
};

// Beyond the helper's exit codes: what the probe itself finds.
enum ProbeFinding : int {
  kResultVanished = 100,
};

constexpr Reason kReasons[] = {
    {helper::kHelperNoDriveC, platform::kDeviceUnavailable,
     u"Dem Hilfsprogramm {helper} ist Laufwerk C: keinem Ordner zugeordnet; es kann seine "
     u"Ergebnisdatei {result} nicht anlegen."},
    {helper::kHelperNoPermission, platform::kPermissionDenied,
     u"Das Hilfsprogramm {helper} darf im Ordner von Laufwerk C: ({folder}) keine Datei anlegen "
     u"(keine Schreibberechtigung)."},
    {helper::kHelperReadOnly, platform::kPermissionDenied,
     u"Im Ordner von Laufwerk C: ({folder}) kann die Ergebnisdatei {result} nicht angelegt "
     u"werden: der Datenträger ist schreibgeschützt."},
    {helper::kHelperDiskFull, platform::kDiskFull,
     u"Das Hilfsprogramm {helper} kann seine Ergebnisdatei {result} nicht schreiben: der "
     u"Datenträger von Laufwerk C: ({folder}) ist voll."},
    {helper::kHelperNameTaken, platform::kPathFileAccess,
     u"Im Ordner von Laufwerk C: ({folder}) liegt ein Ordner namens __7303__.tmp; er verhindert "
     u"die Ergebnisdatei {result}."},
    {helper::kHelperNoFolder, platform::kPathNotFound,
     u"Der Ordner von Laufwerk C: ({folder}) existiert nicht; das Hilfsprogramm {helper} kann "
     u"dort keine Ergebnisdatei anlegen."},
    {helper::kHelperWriteFailed, platform::kPathFileAccess,
     u"Das Hilfsprogramm {helper} konnte seine Ergebnisdatei {result} im Ordner von Laufwerk C: "
     u"({folder}) nicht schreiben."},
    {helper::kHelperTemporaryGone, platform::kPathFileAccess,
     u"Ein anderer Prozess hat die temporäre Datei des Hilfsprogramms {helper} im Ordner von "
     u"Laufwerk C: ({folder}) entfernt oder umbenannt, bevor sie zur Ergebnisdatei {result} "
     u"werden konnte."},
    // The helper says it wrote its answer, but no file is there.
    {helper::kHelperSuccess, platform::kFileNotFound,
     u"Das Hilfsprogramm {helper} hat seine Ergebnisdatei {result} geschrieben, doch sie fehlt: "
     u"ein anderer Prozess hat sie im Ordner von Laufwerk C: ({folder}) entfernt oder "
     u"umbenannt."},
    {helper::kHelperFailureReported, platform::kFileNotFound,
     u"Das Hilfsprogramm {helper} hat seine Ergebnisdatei {result} geschrieben, doch sie fehlt: "
     u"ein anderer Prozess hat sie im Ordner von Laufwerk C: ({folder}) entfernt oder "
     u"umbenannt."},
    {kResultVanished, platform::kFileNotFound,
     u"Die Ergebnisdatei {result} verschwand, bevor sie gelesen wurde: ein anderer Prozess hat "
     u"sie im Ordner von Laufwerk C: ({folder}) entfernt oder umbenannt."},
};

// Where the probe's messages get their paths from.
struct Places {
  std::string helper;
  std::string cRoot;
};

[[noreturn]] void ThrowReason(int code, const Places& places) {
  for (const Reason& reason : kReasons) {
    if (reason.code != code) continue;
    QString text = QString::fromUtf16(reason.text);
    text.replace(QStringLiteral("{helper}"), Shown(places.helper))
        .replace(QStringLiteral("{result}"), ResultName())
        .replace(QStringLiteral("{folder}"), Shown(places.cRoot));
    throw platform::RuntimeError(reason.number, text);
  }
  throw platform::RuntimeError(
      platform::kFileNotFound,
      QStringLiteral("Das Hilfsprogramm %1 wurde mit dem Code %2 beendet, ohne ein Ergebnis zu "
                     "liefern.")
          .arg(Shown(places.helper))
          .arg(code));
}

// The reason a helper gave for ending without a result.
[[noreturn]] void ThrowEndedWithoutResult(const platform::ChildProgram::Ending& ending,
                                          const Places& places) {
  if (!ending.exited) {
    throw platform::RuntimeError(
        platform::kFileNotFound,
        QStringLiteral("Das Hilfsprogramm %1 wurde durch das Signal %2 abgebrochen, ohne ein "
                       "Ergebnis zu liefern.")
            .arg(Shown(places.helper))
            .arg(ending.code));
  }
  ThrowReason(ending.code, places);
}

// Whatever way the probe is left, the helper's whole process group is
// ended and the helper reaped before its folder goes, so that nothing
// writes there any more.
class HelperRun {
 public:
  explicit HelperRun(platform::ChildProgram helper) : helper_(std::move(helper)) {}
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;
  ~HelperRun() { helper_.End(); }
  platform::ChildProgram& Helper() { return helper_; }

 private:
  platform::ChildProgram helper_;
};

// The probe's own folder in the C: folder, after the user's leftovers
// there are cleared: folders of killed probes, temporary files of killed
// helpers of older versions, which wrote into the C: folder itself.
std::unique_ptr<platform::RunFolder> MakeRunFolder(const Places& places) {
  try {
    platform::SharedFolder(places.cRoot).RemoveLeftoverTemporaries(helper::kResultLeaf);
  } catch (const platform::RuntimeError& error) {
    if (error.Number() == platform::kPathNotFound) ThrowReason(helper::kHelperNoFolder, places);
    throw;
  }
  platform::RunFolder::RemoveStale(places.cRoot, kRunFolderPrefix);
  int error = 0;
  std::unique_ptr<platform::RunFolder> folder =
      platform::RunFolder::Make(places.cRoot, kRunFolderPrefix, error);
  // The helper would meet the same obstacle making its result file there.
  if (folder == nullptr) ThrowReason(helper::ExitForWriteError(error, false), places);
  return folder;
}

}  // namespace

QString SlowDriveText(const QString& driveSpec) {
  return QStringLiteral("Laufwerk %1 antwortet nicht. Sie können warten oder das Programm mit "
                        "\u201EEnde\u201C beenden.")
      .arg(driveSpec);
}

QString DriveSpecOf(const QString& driveListEntry) {
  const QString upper = driveListEntry.toUpper();
  const qsizetype blank = upper.indexOf(QLatin1Char(' '));
  return blank < 0 ? upper : upper.left(blank);
}

QString FailureMessage() {
  return QStringLiteral(
      "Das Programm konnte das angegeben Laufwerk nicht korrekt analysieren und wird daher "
      "jetzt abgebrochen.");
}

ProbeResult ProbeClusterSize(const QString& driveSpec, AnalysisView& view,
                             const ProbeSettings& settings) {
  const platform::DriveMap& drives =
      settings.drives != nullptr ? *settings.drives : platform::DriveMap::FromEnvironment();
  const platform::Drive* driveC = drives.Find(u'C');
  if (driveC == nullptr) ThrowNoDriveC(drives);

  const QString helperWinPath = settings.helperPath.isEmpty()
                                    ? QZSAMMLUNG2DIVFU::AppPath() + HelperName()
                                    : settings.helperPath;
  Places places;
  places.cRoot = driveC->Root();
  try {
    places.helper = platform::DriveMap::FromEnvironment().ToHostPath(helperWinPath);
  } catch (const platform::RuntimeError& error) {
    throw platform::RuntimeError(
        error.Number(),
        QStringLiteral("Das Hilfsprogramm %1 konnte nicht gestartet werden: es liegt auf keinem "
                       "zugeordneten Laufwerk.")
            .arg(helperWinPath));
  }

  const std::unique_ptr<platform::RunFolder> runFolder = MakeRunFolder(places);
  const platform::SharedFolder& folder = runFolder->Files();

  const QByteArray driveMap = drives.WithDrive(u'C', runFolder->Path()).ToVariable();
  // Files born before this moment cannot be this run's answer.
  const platform::FileTime started = platform::FileClockNow();
  platform::ChildProgram child;
  try {
    child = platform::ChildProgram::Start(places.helper, {driveSpec},
                                          {{QByteArray(platform::kDriveMapVariable), driveMap}});
  } catch (const platform::RuntimeError& error) {
    throw platform::RuntimeError(
        error.Number(), QStringLiteral("Das Hilfsprogramm konnte nicht gestartet werden: %1.")
                            .arg(error.Detail().isEmpty() ? error.Description() : error.Detail()));
  }
  HelperRun run(std::move(child));

  const auto clock =
      settings.clock ? settings.clock : [] { return std::chrono::steady_clock::now(); };
  const auto now = clock();
  const auto deadline = now + settings.timeout;
  auto notice = now + settings.slowNotice;
  while (!folder.Exists(helper::kResultLeaf)) {
    if (clock() >= notice) {
      notice = std::chrono::steady_clock::time_point::max();
      view.SetStatus(SlowDriveText(driveSpec));
    }
    // A closed window ends the wait before anything else is judged.
    if (!view.ProcessEvents()) throw RunCancelled();
    if (!run.Helper().Running()) {
      // It may have written its answer just before it ended.
      if (folder.Exists(helper::kResultLeaf)) break;
      ThrowEndedWithoutResult(run.Helper().HowEnded(), places);
    }
    if (clock() >= deadline) {
      throw platform::RuntimeError(
          platform::kDeviceUnavailable,
          QStringLiteral("Das Hilfsprogramm %1 hat nicht rechtzeitig geantwortet.")
              .arg(Shown(places.helper)));
    }
    // Waiting on the helper's end instead of sleeping also wakes at once
    // when it ends.
    run.Helper().WaitForEnd(settings.pollInterval);
  }

  QByteArray record;
  try {
    record = folder.ReadFresh(helper::kResultLeaf, kMaxResultBytes, started);
  } catch (const platform::RuntimeError& error) {
    if (error.Number() == platform::kFileNotFound) ThrowReason(kResultVanished, places);
    throw platform::RuntimeError(
        error.Number(),
        QStringLiteral("Die Ergebnisdatei %1 ist ungültig und wurde nicht gelesen: sie %2.")
            .arg(ResultName(), error.Detail()));
  }
  run.Helper().WaitForEnd(kHelperExitGrace);

  ProbeResult result;
  if (record.startsWith(helper::kFailureMarker)) {
    result.driveFailed = true;
  } else {
    result.size = Decode(record);
  }
  return result;
}

}  // namespace analysis
