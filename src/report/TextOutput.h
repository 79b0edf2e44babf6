#pragma once

#include "report/Result.h"

#include <QString>

#include <vector>

namespace report {

// Which parts of the text output to print.
struct TextParts {
  // One line per cluster size: size, bar, percentage; the own size marked.
  bool rows = true;
  bool report = true;
  bool verdict = true;
};

// The window's report text for `result`, its drive named by
// result.target.reportName, at the volume's own cluster size, or the one
// that says the size is unknown; lines end in CR LF as in the window.
QString ReportTextOf(const Result& result);

// The window's rating message at the volume's own cluster size, or the one
// that says it cannot rate without a size; lines end in a single CR as in
// the window.
QString VerdictOf(const Result& result);

// One row line: ">" for the own size or a blank, the size caption padded to
// `captionWidth`, a bar of 40 characters, the window's percentage caption.
QString RowLine(const Result& result, const ClusterTotal& total, qsizetype captionWidth);

// The text output of all results, each block of parts separated by an
// empty line, results separated by an empty line, every line ended by LF
// (a terminal would print a lone CR over the start of its line).
QString TextOutput(const std::vector<Result>& results, const TextParts& parts);

}  // namespace report
