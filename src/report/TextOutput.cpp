/*
 * Builds the plain-text output: per result, the cluster-size rows with bars, the window's report
 * and verdict texts, and the tables of top folders and advice, followed by an optional totals
 * block. Tables first collect every cell so that each column can be padded to its widest entry.
 * Texts that come from analysis and common end their lines in CR, so they pass through
 * WithLineFeeds before they are joined. TextParts selects the pieces, and the extra tables only
 * appear with rows or report.
 */
#include "report/TextOutput.h"

#include "analysis/Report.h"
#include "analysis/common.h"
#include "platform/HostNames.h"
#include "platform/NumberFormat.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

using QZSAMMLUNG2DIVFU::FormatSize;

constexpr int kBarWidth = 40;

QString WithLineFeeds(QString text) {
  // CR LF is replaced first; the other order would turn each CR LF into two line feeds.
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QString Size(ExactBytes bytes) { return FormatSize(ToDouble(bytes)); }

qsizetype Widest(const QStringList& cells, const QString& title) {
  // Starts from the title so a column is never narrower than its heading.
  qsizetype width = title.size();
  for (const QString& cell : cells) width = std::max(width, cell.size());
  return width;
}

QString HostText(const std::string& hostPath) { return platform::HostPathText(hostPath); }

QString FileSystemTitle(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kFat32:
      return QStringLiteral("FAT32");
    case FileSystemKind::kExfat:
      return QStringLiteral("exFAT");
    case FileSystemKind::kNtfs:
      return QStringLiteral("NTFS");
    case FileSystemKind::kExt4:
      break;
  }
  // Reached by kExt4 and by any value outside the four cases.
  return QStringLiteral("ext4");
}

// The rows of every cluster size and, when known, what the files really
// occupy on their volume.
QString RowsText(const Result& result) {
  // The widest size caption sets the padding so that all bars start in the same column.
  qsizetype width = 0;
  for (const ClusterTotal& total : result.clusters) {
    width = std::max(width, FormatSize(static_cast<double>(total.clusterBytes)).size());
  }
  QString rows;
  for (const ClusterTotal& total : result.clusters) rows += RowLine(result, total, width) + u'\n';
  if (result.realBytes) {
    // Unlike the simulated "Tatsächlich belegt" of the report, this is what
    // the file system says the files take.
    rows += QStringLiteral("\nAuf dem Datenträger belegt (wirklich, laut Dateisystem): ") +
            Size(*result.realBytes) + u'\n';
  }
  return rows;
}

}  // namespace

QString ReportTextOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  if (own == nullptr) {
    // Without an own size the report can give only the count and the net bytes.
    return analysis::UnknownClusterReportText(result.target.reportName, result.found,
                                              ToDouble(result.netBytes));
  }
  const QString text = analysis::ReportText(
      result.target.reportName, result.found, static_cast<double>(own->clusterBytes),
      ToDouble(result.netBytes), ToDouble(own->allocatedBytes),
      ToDouble(SlackBytes(result, *own)), SlackPercent(result, *own));
  // The record-file sentence is added only when recordFiles is set.
  if (!result.recordFiles) return text;
  return text + analysis::RecordFilesSentence(*result.recordFiles);
}

QString VerdictOf(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  if (own == nullptr) return common::UnratedText();
  return common::RatingText(OwnSlackPercent(result),
                            static_cast<float>(ToDouble(SlackBytes(result, *own))));
}

QString RowLine(const Result& result, const ClusterTotal& total, qsizetype captionWidth) {
  const auto percent = static_cast<float>(SlackPercent(result, total));
  // Example: 37.5% gives 37.5 × 40 / 100 = 15 '#' and 25 '.'; the clamp keeps the bar within 0 to
  // 40 characters for any percentage.
  const int filled = std::clamp(static_cast<int>(std::lround(percent * kBarWidth / 100.0F)), 0,
                                kBarWidth);
  const QString bar = QString(filled, u'#') + QString(kBarWidth - filled, u'.');
  return (total.own ? QStringLiteral("> ") : QStringLiteral("  ")) +
         FormatSize(static_cast<double>(total.clusterBytes)).leftJustified(captionWidth) +
         QStringLiteral(" [") + bar + QStringLiteral("]") +
         analysis::RowCaption(percent).rightJustified(8);
}

QString TopFoldersText(const Result& result) {
  // Returns nothing when no ranking was asked, but prints the heading with "(keine)" when ranking
  // found no folders.
  if (result.topClusterBytes == 0) return {};
  QString out = QStringLiteral("Ordner, deren eigene Dateien bei ") +
                Size(result.topClusterBytes) + QStringLiteral(" am meisten verschwenden:\n");
  if (result.topFolders.empty()) return out + QStringLiteral("  (keine)\n");
  QStringList slack;
  QStringList files;
  QStringList net;
  for (const FolderSlack& folder : result.topFolders) {
    slack.append(Size(folder.slackBytes));
    files.append(QString::number(folder.files));
    net.append(Size(folder.netBytes));
  }
  // Widths are taken over all the cells before any row is written, so the columns line up.
  const qsizetype slackWidth = Widest(slack, QStringLiteral("Verschnitt"));
  const qsizetype filesWidth = Widest(files, QStringLiteral("Dateien"));
  const qsizetype netWidth = Widest(net, QStringLiteral("netto"));
  out += QStringLiteral("  ") + QStringLiteral("Verschnitt").rightJustified(slackWidth) +
         QStringLiteral("  ") + QStringLiteral("Dateien").rightJustified(filesWidth) +
         QStringLiteral("  ") + QStringLiteral("netto").rightJustified(netWidth) +
         QStringLiteral("  Ordner\n");
  // Cells are stored by position, so index i of each list belongs to topFolders[i].
  for (std::size_t i = 0; i < result.topFolders.size(); ++i) {
    const auto at = static_cast<qsizetype>(i);
    out += QStringLiteral("  ") + slack[at].rightJustified(slackWidth) + QStringLiteral("  ") +
           files[at].rightJustified(filesWidth) + QStringLiteral("  ") +
           net[at].rightJustified(netWidth) + QStringLiteral("  ") +
           HostText(result.topFolders[i].hostPath) + u'\n';
  }
  return out;
}

QString AdviceText(const Result& result) {
  if (!result.advice) return {};
  const Advice& advice = *result.advice;
  QString out = QStringLiteral("Clustergrößen für ") + FileSystemTitle(advice.fileSystem) +
                QStringLiteral(" auf ") + Size(advice.volumeBytes) + u':';
  if (advice.clusters.empty()) {
    // No allowed size gives a single line and no table.
    return out + QStringLiteral(" keine, der Datenträger ist dafür zu klein oder zu groß\n");
  }
  out += u'\n';
  const std::uint64_t least = LeastSlackClusterBytes(result);
  // The folder column appears only if at least one row has folder bytes; rows without them get an
  // empty cell.
  const bool folders =
      std::any_of(advice.clusters.begin(), advice.clusters.end(),
                  [](const AdviceRow& row) { return row.folderBytes.has_value(); });
  QStringList columns[4];
  for (const AdviceRow& row : advice.clusters) {
    columns[0].append(Size(row.clusterBytes));
    columns[1].append(Size(row.allocatedBytes));
    columns[2].append(Size(SlackBytes(result, row)) + QStringLiteral(" (") +
                      platform::FormatNumber(SlackPercent(result, row), QStringLiteral("0.0")) +
                      QStringLiteral("%)"));
    columns[3].append(row.folderBytes ? Size(*row.folderBytes) : QString());
  }
  const QString titles[4] = {QStringLiteral("Cluster"), QStringLiteral("belegt"),
                             QStringLiteral("Verschnitt"), QStringLiteral("Ordner")};
  qsizetype widths[4];
  for (int c = 0; c < 4; ++c) widths[c] = Widest(columns[c], titles[c]);
  // Prints the first column left-aligned and the others right-aligned. Any marks follow after two
  // spaces, and the header row passes none.
  const auto line = [&](const QString (&cells)[4], const QString& mark) {
    QString text = QStringLiteral("  ") + cells[0].leftJustified(widths[0]);
    for (int c = 1; c < (folders ? 4 : 3); ++c) {
      text += QStringLiteral("  ") + cells[c].rightJustified(widths[c]);
    }
    return (mark.isEmpty() ? text : text + QStringLiteral("  ") + mark) + u'\n';
  };
  out += line(titles, {});
  for (std::size_t i = 0; i < advice.clusters.size(); ++i) {
    const auto at = static_cast<qsizetype>(i);
    const std::uint64_t size = advice.clusters[i].clusterBytes;
    QStringList marks;
    // A row can carry several marks, joined by commas. A default of 0 marks no row as long as the
    // row sizes are above 0.
    if (size == advice.defaultClusterBytes) marks.append(QStringLiteral("< Vorgabe"));
    if (size == advice.windowsDefaultClusterBytes) {
      marks.append(QStringLiteral("< Vorgabe unter Windows"));
    }
    if (size == least) marks.append(QStringLiteral("< geringster Verschnitt"));
    const QString cells[4] = {columns[0][at], columns[1][at], columns[2][at], columns[3][at]};
    out += line(cells, marks.join(QStringLiteral(", ")));
  }
  // NTFS rows count file records as well, so a note explains why small files take no cluster.
  if (advice.fileSystem == FileSystemKind::kNtfs) {
    out += QStringLiteral("  (belegt: mit dem Eintrag jeder Datei in der Dateitabelle; kleine "
                          "Dateien liegen darin und belegen keinen Cluster)\n");
  }
  if (folders) {
    out += advice.fileSystem == FileSystemKind::kNtfs
               ? QStringLiteral("  (Ordner: was die Ordner selbst belegen, ihr Eintrag in der "
                                "Dateitabelle und bei vielen Einträgen Indexblöcke)\n")
               : QStringLiteral("  (Ordner: was die Ordner selbst belegen, mindestens ein "
                                "Cluster je Ordner)\n");
  }
  return out;
}

QString TotalText(const Result& total, std::size_t targets) {
  // Example: 1 target gives "1 Ziel", 3 targets give "3 Ziele".
  QString out = QStringLiteral("Insgesamt (%1 %2): %3 Dateien, netto ")
                    .arg(targets)
                    .arg(targets == 1 ? QStringLiteral("Ziel") : QStringLiteral("Ziele"))
                    .arg(total.found) +
                Size(total.netBytes);
  // The slack summary is added only when the total has an own cluster size; the rows follow after
  // an empty line.
  if (const ClusterTotal* own = OwnCluster(total)) {
    out += QStringLiteral(", Verschnitt bei ") + Size(own->clusterBytes) + QStringLiteral(": ") +
           Size(SlackBytes(total, *own)) + QStringLiteral(" (") +
           platform::FormatNumber(SlackPercent(total, *own), QStringLiteral("0.0")) +
           QStringLiteral("%)");
  }
  return out + u'\n' + u'\n' + RowsText(total);
}

QString TextOutput(const std::vector<Result>& results, const TextParts& parts,
                   const std::optional<Result>& total) {
  QStringList blocks;
  // Top folders and advice are shown only together with rows or report, so verdict-only output
  // holds nothing but verdicts.
  const bool extras = parts.rows || parts.report;
  for (const Result& result : results) {
    QStringList pieces;
    if (parts.rows) pieces.append(RowsText(result));
    if (parts.report) pieces.append(WithLineFeeds(ReportTextOf(result)));
    if (extras && result.topClusterBytes != 0) pieces.append(TopFoldersText(result));
    if (extras && result.advice) pieces.append(AdviceText(result));
    // A line feed is added to the verdict so that joining leaves an empty line after it, as after
    // the other pieces.
    if (parts.verdict) pieces.append(WithLineFeeds(VerdictOf(result)) + u'\n');
    // The pieces end in a line feed, so joining with one more gives an empty line between them.
    blocks.append(pieces.join(u'\n'));
  }
  // The totals block depends on extras as well, so it is left out when only verdicts are printed.
  if (total && extras) {
    QStringList pieces{TotalText(*total, results.size())};
    if (total->topClusterBytes != 0) pieces.append(TopFoldersText(*total));
    if (total->advice) pieces.append(AdviceText(*total));
    blocks.append(pieces.join(u'\n'));
  }
  return blocks.join(u'\n');
}

}  // namespace report
