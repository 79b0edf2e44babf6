#include "analysis/ClusterProbe.h"

#include "platform/Errors.h"
#include "platform/Int32Math.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/ProgramEnd.h"
#include "platform/WinFiles.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QByteArray>
#include <QLatin1StringView>

#include <cmath>
#include <thread>

namespace analysis {

namespace {

constexpr int kSectorBytes = 512;
constexpr int kFailureExitCode = 1;

void DeleteResultFile() {
  const QString resultFile = QString::fromLatin1(kResultFile);
  if (QZSAMMLUNG::FileExists(resultFile)) platform::Kill(resultFile);
}

[[noreturn]] void ThrowNoClusterSize(int number, const QString& why) {
  throw platform::RuntimeError(
      number, QStringLiteral("Das Hilfsprogramm %1 lieferte keine gültige Clustergröße (%2).")
                  .arg(QLatin1StringView(kHelperName), why));
}

ClusterSize Decode(const QByteArray& record) {
  if (record.size() < 8) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("Ergebnis nur %1 Byte lang").arg(record.size()));
  }
  const std::int32_t sectors = QZSAMMLUNG2DIVFU::BytesToLong(record.mid(4, 4));
  if (sectors <= 0) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("%1 Sektoren je Cluster").arg(sectors));
  }
  ClusterSize size;
  try {
    size.bytes = platform::CheckedMul(sectors, kSectorBytes);
  } catch (const platform::RuntimeError&) {
    ThrowNoClusterSize(platform::kOverflow,
                       QStringLiteral("%1 Sektoren je Cluster").arg(sectors));
  }
  const double row = std::round(QZSAMMLUNG2DIVFU::Log2(size.bytes) - 9.0);
  if (row < 0.0 || row > 6.0) {
    ThrowNoClusterSize(platform::kInvalidArgument,
                       QStringLiteral("%1 Byte je Cluster").arg(size.bytes));
  }
  size.index = static_cast<std::int32_t>(row);
  return size;
}

}  // namespace

QString DriveSpecOf(const QString& driveListEntry) {
  const QString upper = driveListEntry.toUpper();
  const qsizetype blank = upper.indexOf(QLatin1Char(' '));
  return blank < 0 ? upper : upper.left(blank);
}

ClusterSize ProbeClusterSize(const QString& driveSpec, AnalysisView& view,
                             const ProbeSettings& settings) {
  // Whatever an earlier run left behind must not pass for this run's answer.
  DeleteResultFile();

  const QString helper = settings.helperPath.isEmpty()
                             ? QZSAMMLUNG2DIVFU::AppPath() + QLatin1StringView(kHelperName)
                             : settings.helperPath;
  std::int64_t helperId = 0;
  try {
    helperId = platform::StartProgram(helper, {driveSpec});
  } catch (const platform::RuntimeError& error) {
    throw platform::RuntimeError(
        error.Number(),
        QStringLiteral("Das Hilfsprogramm %1 konnte nicht gestartet werden.").arg(helper));
  }

  const QString resultFile = QString::fromLatin1(kResultFile);
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  while (!QZSAMMLUNG::FileExists(resultFile)) {
    if (!platform::ProgramRunning(helperId)) {
      // It may have written its answer just before it ended.
      if (QZSAMMLUNG::FileExists(resultFile)) break;
      throw platform::RuntimeError(
          platform::kFileNotFound,
          QStringLiteral("Das Hilfsprogramm %1 wurde beendet, ohne ein Ergebnis zu liefern.")
              .arg(helper));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw platform::RuntimeError(
          platform::kDeviceUnavailable,
          QStringLiteral("Das Hilfsprogramm %1 hat nicht rechtzeitig geantwortet.").arg(helper));
    }
    if (!view.ProcessEvents()) throw RunCancelled();
    // A short sleep between looks keeps the wait from spinning a core.
    std::this_thread::sleep_for(settings.pollInterval);
  }

  std::int32_t readError = 0;
  const QByteArray record = QZSAMMLUNG2DIVFU::ReadFileText(resultFile, readError);
  DeleteResultFile();
  if (readError != 0) {
    throw platform::RuntimeError(
        readError, QStringLiteral("Die Ergebnisdatei %1 konnte nicht gelesen werden.")
                       .arg(QLatin1StringView(kResultFile)));
  }

  if (record.startsWith("QZ")) {
    platform::MsgBox(QStringLiteral("Das Programm konnte das angegeben Laufwerk nicht korrekt "
                                    "analysieren und wird daher jetzt abgebrochen."),
                     platform::MessageIcon::kStop, QString::fromUtf8(product::kTitle));
    platform::EndProgram(kFailureExitCode);
  }
  return Decode(record);
}

}  // namespace analysis
