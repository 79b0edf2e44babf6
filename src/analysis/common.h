#pragma once

#include "analysis/AnalysisView.h"
#include "analysis/ClusterProbe.h"
#include "platform/FileSystem.h"

#include <QString>

#include <cstdint>

// The analysis run, the rating and the status line.
namespace common {

// Writes the status line; the one routine that does.
void SetStatus(analysis::AnalysisView& view, const QString& text);

// The slack percentage and the slack in bytes at the drive's own cluster
// size after the last completed run; 0 before the first and after a run on
// a drive that reports no cluster size.
float LastSlackPercent();
float LastSlackBytes();

// The whole work of the Start button: disables Start and Bewertung, probes
// the cluster size of the drive chosen in the view, marks its row, scans the
// drive with the status timer running, measures every file found and
// refreshes rows, bars and report after the first, every 256th and the last
// file, keeps the last-result values and enables both buttons again. A
// drive's own size that is none of the seven rows is summed beside them; no
// row is marked then, and the report and the last-result values speak of
// that size. A drive that reports no size is measured all the same, with no
// row marked and a report that says its size is unknown.
// Errors end the run with a message and leave the window idle; a probe
// whose helper reports failure ends the program. Returns early, without
// touching the view again, when ProcessEvents reports the window closed.
void RunAnalysis(analysis::AnalysisView& view, platform::FileSystem& fileSystem,
                 const analysis::ProbeSettings& probeSettings = {});

// The verdict band of a slack percentage, 1 (very good) to 4 (extremely
// bad). The bands' limits are whole percentages with gaps between them; a
// value in a gap (7.5) belongs to the band above it.
int RatingBand(float slackPercent);

// The rating message for the last completed run: the slack as percentage and
// size, an empty line, and one of four verdicts. Lines end with a single CR.
QString RatingText(float slackPercent, float slackBytes);

// The rating message for a run on a drive that reports no cluster size: it
// cannot rate without one. Lines end with a single CR.
QString UnratedText();

// The rating message after a run that counted no file: there is nothing to
// rate; where `dotNames` names beginning with a dot were left out, it says
// how many. Lines end with a single CR.
QString NothingToRateText(std::int64_t dotNames);

// Shows in an information box NothingToRateText when the last completed run
// counted no file, else RatingText of the last-result values, or
// UnratedText when the last run's drive reported no cluster size.
void ShowRating();

}  // namespace common
