#pragma once

#include "analysis/SlackTotals.h"

#include <QString>

#include <cstdint>

namespace analysis {

// The percentage caption of a row: `percent` with the picture " 0.0" and
// " %" (" 51,2 %" under German settings).
QString RowCaption(float percent);

// The report text after some or all files were measured: drive, the number
// of files found, the cluster size, net and allocated data and the slack at
// the drive's own cluster size, entry `ownIndex` of `totals`, lines ending
// in CR LF. `ownIndex` -1 says the drive reports no cluster size: then the
// text is UnknownClusterReportText's. `fileCount` is the number of files
// found, also before all are measured.
QString ReportText(const QString& driveSpec, std::int64_t fileCount, const SlackTotals& totals,
                   int ownIndex);

// The same report for a cluster size of any size, from its figures:
// `allocatedBytes` the files take at `clusterBytes`, `slackBytes` and
// `slackPercent` of that (the caller computes them from exact sums).
QString ReportText(const QString& driveSpec, std::int64_t fileCount, double clusterBytes,
                   double netBytes, double allocatedBytes, double slackBytes,
                   double slackPercent);

// The report for a drive that reports no cluster size: drive and files
// found, one sentence that its cluster size is unknown in the place of the
// cluster size, and the net data; nothing that would need the size.
QString UnknownClusterReportText(const QString& driveSpec, std::int64_t fileCount,
                                 double netBytes);

// What the report adds when the run left out `dotNames` names beginning
// with "." (hidden files and folders, with all below them): an empty line
// and a line with their number, ending in CR LF. Empty when there were none.
QString DotNamesNote(std::int64_t dotNames);

// The sentence that ends the report on an NTFS volume: `files` small files
// lie in the file table and take no cluster. Ends in CR LF.
QString RecordFilesSentence(std::int64_t files);

}  // namespace analysis
