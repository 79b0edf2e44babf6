#include "analysis/MeasuredLister.h"

#include "platform/Medium.h"

#include <algorithm>
#include <cerrno>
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

// Opens `folder` of `list` through `chain` and lists it into `listing`.
// Returns the chain's descriptor of it, or -1 when it cannot be opened: an
// empty listing with the reason.
int ListThroughChain(platform::FileSystem& fileSystem, FolderChain& chain, const PathList& list,
                     PathList::FolderId folder, const ScanOptions& options, bool ignoreRefusals,
                     FolderListing& listing) {
  const int fd = chain.Enter(folder);
  if (fd < 0) {
    listing.Clear();
    listing.SetError(-fd);
    return -1;
  }
  listing.List(fileSystem, fd, options, MatchPathOf(list, folder, options), ignoreRefusals);
  listing.SetStamp(chain.Stamp());
  return fd;
}

}  // namespace

int ListReachedFolder(platform::FileSystem& fileSystem, const RunRoot& root, FolderChain& chain,
                      const PathList& list, PathList::FolderId folder, const FolderReach& reach,
                      const ScanOptions& options, bool ignoreRefusals, FolderListing& listing) {
  const auto throughChain = [&] {
    const int fd =
        ListThroughChain(fileSystem, chain, list, folder, options, ignoreRefusals, listing);
    if (!reach.handOn || fd < 0 || listing.Error() != 0 || !listing.HasSubfolders() ||
        root.OutOfDescriptors()) {
      return -1;
    }
    // The chain keeps its descriptor; a second one lets the folder's
    // sub-folders be opened right below it by whoever lists them.
    const int second = fileSystem.DuplicateFolder(fd);
    return second >= 0 ? second : -1;
  };
  if (reach.parent < 0 || root.OutOfDescriptors()) return throughChain();
  const int fd = fileSystem.OpenFolderAt(reach.parent, reach.name,
                                         options.crossVolumes ? nullptr : &root.Volume());
  if (fd == -EMFILE || fd == -ENFILE) {
    root.RunOutOfDescriptors();
    return kRanOutOfDescriptors;
  }
  if (fd < 0) {
    listing.Clear();
    listing.SetError(-fd);
    return -1;
  }
  listing.List(fileSystem, fd, options, MatchPathOf(list, folder, options), ignoreRefusals);
  // Only a way down to a sub-folder ever passes through the folder again,
  // so only then is it worth the query that tells it apart from another
  // folder put in its place; most folders hold files alone.
  if (!listing.HasSubfolders()) return fd;
  platform::FolderStamp stamp;
  if (const int error = fileSystem.StampFolder(fd, stamp); error != 0) {
    fileSystem.CloseFolder(fd);
    listing.Clear();
    listing.SetError(error);
    return -1;
  }
  listing.SetStamp(stamp);
  return fd;
}

void OpenTally::Note(std::uint64_t opens) {
  // Far beyond what stops the workers, and far within the balance's range.
  constexpr std::uint64_t kMostCounted = std::uint64_t{1} << 40;
  const auto spent = static_cast<std::int64_t>(std::min(opens, kMostCounted));
  std::int64_t balance = balance_.load(std::memory_order_relaxed);
  std::int64_t next = 0;
  do {
    next = std::min(kOpensGrace, balance + kOpensPerListing - spent);
  } while (!balance_.compare_exchange_weak(balance, next, std::memory_order_relaxed));
  if (next < 0 && !stopped_.exchange(true, std::memory_order_relaxed)) scheduler_.Stop();
}

std::uint64_t MeasuredLister::ThreadProcessorTime() { return platform::ThreadProcessorTime(); }

}  // namespace analysis
