#pragma once

#include "analysis/AllocationModel.h"
#include "analysis/PathList.h"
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
  // is for, when request.volumeBytes does not name one. `volumeFormat`: the
  // file system of the volume measured; on one the allocation model knows
  // (not kOther), the own size's figures follow the model.
  Accumulator(const Request& request, std::uint64_t volumeClusterBytes, std::uint64_t volumeBytes,
              Tally::RealBytes realBytes,
              analysis::VolumeFormat volumeFormat = analysis::VolumeFormat::kOther);

  // Adds a file measured once (one link of several only once), named
  // `hostName`. Without a name (a plain listing of sizes) NTFS's model
  // takes one of kUnnamedUnits.
  void AddFile(std::int64_t length, std::uint64_t realBytes);
  void AddFile(std::int64_t length, std::uint64_t realBytes, std::string_view hostName);
  // Whether AddFile wants the files' names, and AddFoldersOf the folders.
  bool WantsNames() const { return own_.has_value() || adviceTotals_.has_value(); }
  // Adds the folders of a walk's list to the model's figures.
  void AddFoldersOf(const analysis::PathList& files);
  // The space `length` bytes take at the ranking's size; 0 without ranking.
  ExactBytes AllocatedAtTop(std::int64_t length) const;
  // Whether a folder ranking is wanted, and a folder with `slackBytes` can
  // still enter it.
  bool RanksFolders() const { return topClusterBytes_ != 0; }
  bool WantsFolder(ExactBytes slackBytes) const { return top_.Wants(slackBytes); }
  void OfferFolder(FolderSlack folder) { top_.Offer(std::move(folder)); }
  // The UTF-16 units taken for a file whose name the input does not give:
  // a short name with an extension.
  static constexpr std::uint32_t kUnnamedUnits = 12;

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
  std::optional<analysis::AllocationTotals> adviceTotals_;
  bool adviceFolders_ = false;
  // The own size by the model, on a file system it knows.
  std::optional<analysis::AllocationTotals> own_;
};

}  // namespace report
