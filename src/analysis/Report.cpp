/*
 * Builds the German report texts of a run, with lines ending in CR LF. It covers the main report
 * at a known or unknown cluster size, a row's percentage caption, and the notes on skipped dot
 * names and on files held in the NTFS file table. The SlackTotals overload of ReportText reads the
 * figures of one cluster-size entry and hands them to the figure overload. When no entry applies,
 * it hands them to UnknownClusterReportText instead.
 */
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

QString ReportText(const QString& driveSpec, std::int64_t fileCount, const SlackTotals& totals,
                   int ownIndex) {
  if (ownIndex < 0) return UnknownClusterReportText(driveSpec, fileCount, totals.Net());
  // The cluster size is widened to double to match the figure overload; Net() takes no index,
  // since it gives the same net amount for every entry.
  return ReportText(driveSpec, fileCount, static_cast<double>(totals.ClusterBytes(ownIndex)),
                    totals.Net(), totals.Allocated(ownIndex), totals.Slack(ownIndex),
                    totals.SlackPercent(ownIndex));
}

QString ReportText(const QString& driveSpec, std::int64_t fileCount, double clusterBytes,
                   double netBytes, double allocatedBytes, double slackBytes,
                   double slackPercent) {
  using QZSAMMLUNG2DIVFU::FormatSize;
  // The report is rebuilt at every refresh of a run: QStringBuilder's % sizes
  // the text once instead of copying it at each step.
  const QLatin1StringView crLf("\r\n");
  // Empty lines set apart the blocks for files found, cluster size, amounts and slack. The
  // percentage uses the picture "0.0" and is followed by a plain % sign.
  return QStringLiteral("Auf Laufwerk ") % driveSpec % QLatin1StringView(" wurden ") %
         QString::number(fileCount) % QLatin1StringView(" Dateien gefunden") % crLf % crLf %
         QStringLiteral("Die Clustergröße beträgt ") % FormatSize(clusterBytes) % crLf % crLf %
         QLatin1StringView("Datenmenge netto: ") % FormatSize(netBytes) % crLf %
         QStringLiteral("Tatsächlich belegt: ") % FormatSize(allocatedBytes) % crLf % crLf %
         QLatin1StringView("Verschnitt: ") % FormatSize(slackBytes) % QLatin1StringView(" (") %
         platform::FormatNumber(slackPercent, QStringLiteral("0.0")) % QLatin1StringView("%)") %
         crLf;
}

QString UnknownClusterReportText(const QString& driveSpec, std::int64_t fileCount,
                                 double netBytes) {
  const QLatin1StringView crLf("\r\n");
  return QStringLiteral("Auf Laufwerk ") % driveSpec % QLatin1StringView(" wurden ") %
         QString::number(fileCount) % QLatin1StringView(" Dateien gefunden") % crLf % crLf %
         QStringLiteral("Die Clustergröße des Laufwerks ist unbekannt, daher lassen sich "
                        "Belegung und Verschnitt nicht angeben.") %
         crLf % crLf % QLatin1StringView("Datenmenge netto: ") %
         QZSAMMLUNG2DIVFU::FormatSize(netBytes) % crLf;
}

QString DotNamesNote(std::int64_t dotNames) {
  // A count of zero or less gives the empty text, so callers can append the note as it is.
  if (dotNames <= 0) return {};
  // The noun follows the count: 1 gives "1 Name", 3 gives "3 Namen".
  return QStringLiteral("\r\nNicht gezählt: %1 %2 mit Punkt am Anfang\r\n")
      .arg(dotNames)
      .arg(dotNames == 1 ? QStringLiteral("Name") : QStringLiteral("Namen"));
}

QString RecordFilesSentence(std::int64_t files) {
  // Unlike DotNamesNote, a count of zero still gives the sentence.
  return QStringLiteral("\r\n") + QString::number(files) +
         QStringLiteral(" kleine Dateien liegen in der Dateitabelle des NTFS-Laufwerks und "
                        "belegen keinen Cluster.\r\n");
}

}  // namespace analysis
