#pragma once

#include "analysis/SlackTotals.h"
#include "report/Advice.h"
#include "report/Analyse.h"
#include "report/Result.h"
#include "report/TopFolders.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace report {

// Sums what a walk or a listing yields into a Result: the totals at the
// requested sizes, the advice's sizes and the folder ranking. Holds running
// sums only; the caller hands over each file, and each folder once its
// entries are known.
class Accumulator {
 public:
  // `volumeClusterBytes` 0: unknown. `volumeBytes`: the volume the advice
  // is for, when request.volumeBytes does not name one.
  Accumulator(const Request& request, std::uint64_t volumeClusterBytes, std::uint64_t volumeBytes,
              Tally::RealBytes realBytes);

  // Adds a file measured once (one link of several only once).
  void AddFile(std::int64_t length, std::uint64_t realBytes);
  // The space `length` bytes take at the ranking's size; 0 without ranking.
  ExactBytes AllocatedAtTop(std::int64_t length) const;
  // Whether a folder ranking is wanted, and a folder with `slackBytes` can
  // still enter it.
  bool RanksFolders() const { return topClusterBytes_ != 0; }
  bool WantsFolder(ExactBytes slackBytes) const { return top_.Wants(slackBytes); }
  void OfferFolder(FolderSlack folder) { top_.Offer(std::move(folder)); }
  // The file system the advice is for, when it counts folders.
  std::optional<FileSystemKind> FolderFileSystem() const;
  // Adds a folder holding `entries` directory entries to the advice.
  void AddFolder(std::uint64_t entries);

  // Moves everything into `result`; `foldersKnown` false leaves the
  // advice's folder bytes empty (the input named no folders).
  void MoveInto(Result& result, bool foldersKnown);

 private:
  Tally tally_;
  std::uint64_t topClusterBytes_;
  TopFolders top_;
  std::optional<Advice> advice_;
  std::optional<analysis::SlackTotals> adviceTotals_;
  std::optional<FolderClusters> folders_;
};

}  // namespace report
