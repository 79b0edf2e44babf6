#include "analysis/MeasuredLister.h"

#include "platform/Medium.h"

#include <string>

namespace analysis {

namespace {

// The path excluded patterns see for `folder` of `list` (see MatchPath);
// empty when there are none.
std::string MatchPathOf(const PathList& list, PathList::FolderId folder,
                        const ScanOptions& options) {
  if (options.excludedNames.empty()) return {};
  PathList::FolderId root = folder;
  while (!list.IsRoot(root)) root = list.FolderParent(root);
  return MatchPath(options, list.RootHostPath(root), list.FolderHostPath(folder));
}

}  // namespace

void ListFolder(platform::FileSystem& fileSystem, FolderChain& chain, const PathList& list,
                PathList::FolderId folder, const ScanOptions& options, bool ignoreRefusals,
                FolderListing& listing) {
  const int fd = chain.Enter(folder);
  if (fd < 0) {
    listing.Clear();
    listing.SetError(-fd);
    return;
  }
  listing.List(fileSystem, fd, options, MatchPathOf(list, folder, options), ignoreRefusals);
  listing.SetStamp(chain.Stamp());
}

void OpenTally::Note(std::uint64_t opens) {
  const std::uint64_t listings = listings_.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t total = opens_.fetch_add(opens, std::memory_order_relaxed) + opens;
  if (total > kOpensPerListing * listings + kOpensGrace &&
      !stopped_.exchange(true, std::memory_order_relaxed)) {
    scheduler_.Stop();
  }
}

FolderScheduler::ListingCost MeasuredLister::Measured(const FolderScheduler& scheduler,
                                                      platform::FileSystem& fileSystem,
                                                      FolderChain& chain, const PathList& list,
                                                      PathList::FolderId folder,
                                                      const ScanOptions& options,
                                                      bool ignoreRefusals, FolderListing& listing) {
  if (!scheduler.MayGrow()) {
    ListFolder(fileSystem, chain, list, folder, options, ignoreRefusals, listing);
    return {};
  }
  const bool measured = lastSlow_ || unmeasured_ + 1 >= kSampling;
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t before = measured ? platform::ThreadProcessorTime() : 0;
  ListFolder(fileSystem, chain, list, folder, options, ignoreRefusals, listing);
  const std::uint64_t processor = measured ? platform::ThreadProcessorTime() - before : 0;
  const auto end = std::chrono::steady_clock::now();
  const std::uint64_t wall = Nanoseconds(end - start);
  lastSlow_ = wall >= kSlowListing;
  ++unmeasured_;
  if (!measured) return {};
  const FolderScheduler::ListingCost cost{Nanoseconds(end.time_since_epoch()), wall, processor,
                                          unmeasured_};
  unmeasured_ = 0;
  return cost;
}

}  // namespace analysis
