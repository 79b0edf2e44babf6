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
// the drive's own row `clusterRow` (0 to 6), lines ending in CR LF.
// `fileCount` is the number of files found, also before all are measured.
QString ReportText(const QString& driveSpec, std::int64_t fileCount, std::int32_t clusterBytes,
                   int clusterRow, const SlackTotals& totals);

// The same report for a cluster size of any size, from its figures:
// `allocatedBytes` the files take at `clusterBytes`, `slackBytes` and
// `slackPercent` of that (the caller computes them from exact sums).
QString ReportText(const QString& driveSpec, std::int64_t fileCount, double clusterBytes,
                   double netBytes, double allocatedBytes, double slackBytes,
                   double slackPercent);

}  // namespace analysis
