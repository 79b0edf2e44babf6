#include "report/TextOutput.h"

#include "analysis/Report.h"
#include "analysis/common.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

using QZSAMMLUNG2DIVFU::FormatSize;

constexpr int kBarWidth = 40;

QString WithLineFeeds(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

}  // namespace

QString ReportTextOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  if (own == nullptr) {
    return analysis::UnknownClusterReportText(result.target.reportName, result.found,
                                              ToDouble(result.netBytes));
  }
  return analysis::ReportText(result.target.reportName, result.found,
                              static_cast<double>(own->clusterBytes), ToDouble(result.netBytes),
                              ToDouble(own->allocatedBytes), ToDouble(SlackBytes(result, *own)),
                              SlackPercent(result, *own));
}

QString VerdictOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  if (own == nullptr) return common::UnratedText();
  return common::RatingText(OwnSlackPercent(result),
                            static_cast<float>(ToDouble(SlackBytes(result, *own))));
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
