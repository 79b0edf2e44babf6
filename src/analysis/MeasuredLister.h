#pragma once

#include "analysis/FolderChain.h"
#include "analysis/FolderListing.h"
#include "analysis/FolderScheduler.h"
#include "analysis/PathList.h"
#include "analysis/RunRoot.h"
#include "analysis/ScanOptions.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

// How the scan's threads list one folder: through their chain of open
// descriptors, with the cost the scheduler weighs its workers by, and a tally
// that stops the workers when reaching folders costs more than it gains.
namespace analysis {

// Where a lister finds a folder: `parent`, an open descriptor of the
// folder's parent that someone else holds for the time of the listing, and
// the folder's `name` in it; or parent -1: through the lister's chain.
// `handOn`: whether the lister hands the folder's descriptor on (to the
// scheduler, which keeps it for the folder's sub-folders).
struct FolderReach {
  int parent = -1;
  std::string_view name;
  bool handOn = false;
};

// What ListReachedFolder returns when the system refused a descriptor for
// the folder below `reach.parent`: nothing is listed; the caller gives the
// parent back and lists the folder through the chain, which waits for
// descriptors.
inline constexpr int kRanOutOfDescriptors = -2;

// Lists `folder` of `list` into `listing`: opened by `reach.name` right
// below `reach.parent` when that is open, on the root's volume unless the
// scan crosses volumes; through `chain` when it is not, or when the system
// has run out of descriptors. A folder that cannot be opened gives an
// empty listing with the reason. `list` and `folder` are used only for the
// chain and for excluded patterns. Returns the descriptor the folder was
// opened by below its parent, for the caller to close or hand on; through
// the chain, which keeps its own, a second one when `reach.handOn` and the
// folder holds sub-folders, else -1; -1 when it was not opened; or
// kRanOutOfDescriptors.
int ListReachedFolder(platform::FileSystem& fileSystem, const RunRoot& root, FolderChain& chain,
                      const PathList& list, PathList::FolderId folder, const FolderReach& reach,
                      const ScanOptions& options, bool ignoreRefusals, FolderListing& listing);

// Listers that reach their folders by climbing long paths again and again
// cost more than they gain: in a tree deeper than their chains' descriptors
// hold, each jump between branches reopens the way down from the nearest
// folder still open, where one thread walking in order does so rarely.
// Folders listed by one thread and by several come to about one open each
// (the folder itself, now and then its parent). So each listing earns an
// allowance of kOpensPerListing opens and spends the opens it took; what is
// saved never exceeds kOpensGrace, so that a long cheap stretch cannot pay
// for an expensive one. Once the balance is spent, the workers stop for
// good and the committing thread goes on alone, as a run on one thread
// would.
class OpenTally {
 public:
  explicit OpenTally(FolderScheduler& scheduler) : scheduler_(scheduler) {}

  // Notes one listing whose lister opened `opens` folders to reach it;
  // stops the scheduler's workers the first time the balance is spent.
  // Safe to call from every lister thread at once.
  void Note(std::uint64_t opens);
  // Whether the workers were stopped.
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::int64_t kOpensPerListing = 4;
  static constexpr std::int64_t kOpensGrace = 1024;

  FolderScheduler& scheduler_;
  std::atomic<std::int64_t> balance_{kOpensGrace};
  std::atomic<bool> stopped_{false};
};

// Lists folders for one thread and tells what each listing cost it, while
// the scheduler may still let workers join. The time is cheap to read, the
// processor time is a system call: it is read for every listing after a
// slow one (where the medium makes listings wait, each counts) and for
// every eighth otherwise, each reading standing for the listings since the
// one before.
class MeasuredLister {
 public:
  // Lists a folder as ListReachedFolder does and tells what that cost (none
  // when the listing was not measured); the descriptor it returns goes to
  // `fd`, and the opens it took to `opens`. When the system refuses a
  // descriptor below `reach.parent`, calls
  // `giveBack()`, after which the parent may be closed, and lists the
  // folder through `chain`, as the number in `list` that it returns.
  template <typename GiveBack>
  FolderScheduler::ListingCost List(const FolderScheduler& scheduler, OpenTally& opens,
                                    platform::FileSystem& fileSystem, const RunRoot& root,
                                    FolderChain& chain, const PathList& list,
                                    PathList::FolderId folder, const FolderReach& reach,
                                    const ScanOptions& options, bool ignoreRefusals,
                                    FolderListing& listing, int& fd, GiveBack&& giveBack) {
    const std::uint64_t opensBefore = chain.Opens();
    const FolderScheduler::ListingCost cost = Measured(scheduler, [&] {
      fd = ListReachedFolder(fileSystem, root, chain, list, folder, reach, options, ignoreRefusals,
                             listing);
      if (fd == kRanOutOfDescriptors) {
        fd = ListReachedFolder(fileSystem, root, chain, list, giveBack(),
                               {-1, reach.name, reach.handOn}, options, ignoreRefusals, listing);
      }
    });
    opens.Note(chain.Opens() - opensBefore + (fd >= 0 ? 1 : 0));
    return cost;
  }

 private:
  static constexpr std::uint32_t kSampling = 8;
  // A listing that took this many nanoseconds may have waited.
  static constexpr std::uint64_t kSlowListing = 200000;

  template <typename Listing>
  FolderScheduler::ListingCost Measured(const FolderScheduler& scheduler, Listing&& list) {
    if (!scheduler.MayGrow()) {
      list();
      return {};
    }
    const bool measured = lastSlow_ || unmeasured_ + 1 >= kSampling;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t before = measured ? ThreadProcessorTime() : 0;
    list();
    const std::uint64_t processor = measured ? ThreadProcessorTime() - before : 0;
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
  // The calling thread's processor time (platform::ThreadProcessorTime).
  static std::uint64_t ThreadProcessorTime();

  static std::uint64_t Nanoseconds(std::chrono::steady_clock::duration duration) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
  }

  std::uint32_t unmeasured_ = 0;
  bool lastSlow_ = true;
};

}  // namespace analysis
