#include "analysis/Report.h"

#include "platform/NumberFormat.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

namespace analysis {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QString RowCaption(float percent) {
  return platform::FormatNumber(percent, QStringLiteral(" 0.0")) + QStringLiteral(" %");
}

QString ReportText(const QString& driveSpec, std::int64_t fileCount, std::int32_t clusterBytes,
                   int clusterRow, const SlackTotals& totals) {
  using QZSAMMLUNG2DIVFU::FormatSize;
  return QStringLiteral("Auf Laufwerk ") + driveSpec + QStringLiteral(" wurden ") +
         QString::number(fileCount) + QStringLiteral(" Dateien gefunden") + kCrLf + kCrLf +
         QStringLiteral("Die Clustergröße beträgt ") + FormatSize(clusterBytes) + kCrLf + kCrLf +
         QStringLiteral("Datenmenge netto: ") + FormatSize(totals.Net()) + kCrLf +
         QStringLiteral("Tatsächlich belegt: ") + FormatSize(totals.Allocated(clusterRow)) +
         kCrLf + kCrLf + QStringLiteral("Verschnitt: ") + FormatSize(totals.Slack(clusterRow)) +
         QStringLiteral(" (") +
         platform::FormatNumber(totals.SlackPercent(clusterRow), QStringLiteral("0.0")) +
         QStringLiteral("%)") + kCrLf;
}

}  // namespace analysis
