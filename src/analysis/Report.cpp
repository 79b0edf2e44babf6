#include "analysis/Report.h"

#include "platform/NumberFormat.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QStringBuilder>

namespace analysis {

QString RowCaption(float percent) {
  // The picture carries the unit as its suffix, so the caption is built in
  // one piece.
  return platform::FormatNumber(percent, QStringLiteral(" 0.0 %"));
}

QString ReportText(const QString& driveSpec, std::int64_t fileCount, std::int32_t clusterBytes,
                   int clusterRow, const SlackTotals& totals) {
  return ReportText(driveSpec, fileCount, clusterBytes, totals.Net(), totals.Allocated(clusterRow),
                    totals.Slack(clusterRow), totals.SlackPercent(clusterRow));
}

QString ReportText(const QString& driveSpec, std::int64_t fileCount, double clusterBytes,
                   double netBytes, double allocatedBytes, double slackBytes,
                   double slackPercent) {
  using QZSAMMLUNG2DIVFU::FormatSize;
  // The report is rebuilt at every refresh of a run: QStringBuilder's % sizes
  // the text once instead of copying it at each step.
  const QLatin1StringView crLf("\r\n");
  return QStringLiteral("Auf Laufwerk ") % driveSpec % QLatin1StringView(" wurden ") %
         QString::number(fileCount) % QLatin1StringView(" Dateien gefunden") % crLf % crLf %
         QStringLiteral("Die Clustergröße beträgt ") % FormatSize(clusterBytes) % crLf % crLf %
         QLatin1StringView("Datenmenge netto: ") % FormatSize(netBytes) % crLf %
         QStringLiteral("Tatsächlich belegt: ") % FormatSize(allocatedBytes) % crLf % crLf %
         QLatin1StringView("Verschnitt: ") % FormatSize(slackBytes) % QLatin1StringView(" (") %
         platform::FormatNumber(slackPercent, QStringLiteral("0.0")) % QLatin1StringView("%)") %
         crLf;
}

}  // namespace analysis
