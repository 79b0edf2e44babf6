#include "report/TextOutput.h"

#include "analysis/Report.h"
#include "analysis/SlackTotals.h"
#include "analysis/common.h"
#include "platform/NumberFormat.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

using QZSAMMLUNG2DIVFU::FormatSize;

constexpr int kBarWidth = 40;

float OwnPercent(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  return own == nullptr ? 0.0F : static_cast<float>(SlackPercent(result, *own));
}

// The window's row of a cluster size, or -1 when it has none.
int WindowRow(std::uint64_t clusterBytes) {
  for (int row = 0; row < analysis::kRowCount; ++row) {
    if (static_cast<std::uint64_t>(analysis::RowClusterBytes(row)) == clusterBytes) return row;
  }
  return -1;
}

// The report's lines for a cluster size the window has no row for, in the
// window's words and layout.
QString ReportBeyondWindowRows(const Result& result, const ClusterTotal& own) {
  const QString crLf = QStringLiteral("\r\n");
  const QString percent = platform::FormatNumber(SlackPercent(result, own), QStringLiteral("0.0"));
  QString text = QStringLiteral("Auf Laufwerk %1 wurden %2 Dateien gefunden")
                     .arg(result.target.reportName, QString::number(result.files));
  text += crLf + crLf + QStringLiteral("Die Clustergröße beträgt ") +
          FormatSize(static_cast<double>(own.clusterBytes));
  text += crLf + crLf + QStringLiteral("Datenmenge netto: ") + FormatSize(ToDouble(result.netBytes));
  text += crLf + QStringLiteral("Tatsächlich belegt: ") + FormatSize(ToDouble(own.allocatedBytes));
  text += crLf + crLf + QStringLiteral("Verschnitt: ") +
          FormatSize(ToDouble(SlackBytes(result, own))) + QStringLiteral(" (%1%)").arg(percent);
  return text + crLf;
}

QString WithLineFeeds(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

}  // namespace

QString ReportTextOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  if (own == nullptr) return {};
  const int row = WindowRow(own->clusterBytes);
  if (row < 0) return ReportBeyondWindowRows(result, *own);
  return analysis::ReportText(result.target.reportName, result.files,
                              static_cast<std::int32_t>(own->clusterBytes), row,
                              result.windowRows);
}

QString VerdictOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  const float slack = own == nullptr ? 0.0F : static_cast<float>(ToDouble(SlackBytes(result, *own)));
  return common::RatingText(OwnPercent(result), slack);
}

QString RowLine(const Result& result, const ClusterTotal& total, qsizetype captionWidth) {
  const auto percent = static_cast<float>(SlackPercent(result, total));
  const int filled = std::clamp(static_cast<int>(std::lround(percent * kBarWidth / 100.0F)), 0,
                                kBarWidth);
  const QString bar = QString(filled, u'#') + QString(kBarWidth - filled, u'.');
  return (total.own ? QStringLiteral("> ") : QStringLiteral("  ")) +
         FormatSize(static_cast<double>(total.clusterBytes)).leftJustified(captionWidth) +
         QStringLiteral(" [") + bar + QStringLiteral("]") +
         analysis::RowCaption(percent).rightJustified(8);
}

QString TextOutput(const std::vector<Result>& results, const TextParts& parts) {
  QStringList blocks;
  for (const Result& result : results) {
    QStringList pieces;
    if (parts.rows) {
      qsizetype width = 0;
      for (const ClusterTotal& total : result.clusters) {
        width = std::max(width, FormatSize(static_cast<double>(total.clusterBytes)).size());
      }
      QString rows;
      for (const ClusterTotal& total : result.clusters) {
        rows += RowLine(result, total, width) + u'\n';
      }
      if (result.realBytes) {
        rows += QStringLiteral("\nAuf dem Datenträger belegt: ") +
                FormatSize(ToDouble(*result.realBytes)) + u'\n';
      }
      pieces.append(rows);
    }
    if (parts.report) pieces.append(WithLineFeeds(ReportTextOf(result)));
    if (parts.verdict) pieces.append(WithLineFeeds(VerdictOf(result)) + u'\n');
    blocks.append(pieces.join(u'\n'));
  }
  return blocks.join(u'\n');
}

}  // namespace report
