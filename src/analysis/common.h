#pragma once

#include "analysis/AnalysisView.h"

#include <QString>

#include <cstdint>

// The status line and the rating texts. The run itself is
// analysis::RunAnalysis; the window drives it through forms::AnalysisSession.
namespace common {

// Writes the status line; the one routine that does.
void SetStatus(analysis::AnalysisView& view, const QString& text);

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

}  // namespace common
