#pragma once

#include "report/Result.h"

#include <QString>

#include <optional>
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

// The ranked folders of `result`: a heading naming the cluster size, then
// per folder its slack, files, net bytes and path; empty without ranking.
QString TopFoldersText(const Result& result);

// The advice of `result`: a heading naming file system and volume size,
// then per allowed cluster size the allocation, the slack and the folders'
// clusters, the default and the least slack marked; empty without advice.
QString AdviceText(const Result& result);

// The total of several targets: one line with the number of targets, files
// and net bytes (and the slack at the shared own cluster size), then its
// rows.
QString TotalText(const Result& total, std::size_t targets);

// The text output of all results, each block of parts separated by an
// empty line, results separated by an empty line, every line ended by LF
// (a terminal would print a lone CR over the start of its line). Ranked
// folders and advice follow each result's report unless only the verdict
// is asked for; `total`, when given, ends the output in the same case.
QString TextOutput(const std::vector<Result>& results, const TextParts& parts,
                   const std::optional<Result>& total = {});

}  // namespace report
