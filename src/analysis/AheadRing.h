#pragma once

#include "platform/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace analysis {

// Hands the folders of a scan to worker threads that list them ahead of the
// thread that commits them (the owner), which still takes them one by one
// in the scan's order. Each listing ahead lives in a slot of the caller's
// array of Slots() listings; the ring says who may touch which slot when.
//
// The ring knows the folders by number: the root is kRoot, and the folders
// a listing finds get consecutive numbers in listing order when the listing
// is handed in. It keeps the owner's stack of folders still to commit, as
// the owner does, so it knows where each known folder comes in the scan's
// order:
//
// - A worker claims the earliest folder in that order that nobody lists
//   yet, passing over the insides of folders still being listed. So the
//   folders listed ahead are the ones the owner needs soonest, and several
//   are listed at once.
// - At most Slots() folders are listed ahead and not yet committed, and
//   about `byteBudget` bytes of listings; a worker waits for room.
// - The owner takes its folders in order. One that nobody has claimed the
//   owner lists itself, so it never waits for a worker that lags or is
//   gone. While a worker lists that very folder, the owner lists the next
//   claimable folder as a worker would, and waits only when there is none:
//   with few workers it would otherwise sleep for most of the run.
// - Only the first `active` workers claim folders at first. The others
//   join as listings turn out to wait (requests that go to a cold disk or a
//   share), judged after every few listings from two measures: r, the
//   typical ratio of a listing's time to the processor time its lister
//   spent on it, and how many processors the listers kept busy meanwhile.
//   A lister that waits r times as long as it works keeps 1 / r of a
//   processor busy, so `processors` × r listers would keep them all busy;
//   but listers that wait longer the more requests are in flight (a disk's
//   queue) would call for more without end. So the listers at most double
//   at a time, grow no further than the processors they keep busy say they
//   may, and stop growing for good once workers that joined made the
//   listers neither keep more processors busy nor hand in more listings a
//   second (either alone can mislead: a run's start makes its first
//   listings dearer, large folders make listings fewer). More requests in
//   flight help a medium that makes them wait, and only cost where answers
//   come from memory, where r stays near 1. Workers never leave once joined.
//
// The ring keeps every folder it learnt of for the run (its parent, its
// name and its sub-folders' numbers): a few dozen bytes per folder, against
// the lists' bytes per file. Waits use one mutex and three condition
// variables (the owner's, the active workers' and those that have not
// joined yet), and a side wakes the other only when that one waits.
class AheadRing {
 public:
  using Folder = std::uint32_t;
  static constexpr Folder kRoot = 0;
  // OwnerTake's answer when the owner lists the folder itself.
  static constexpr std::size_t kOwnerLists = ~std::size_t{0};
  // OwnerTake's answer when the owner lists another folder meanwhile.
  static constexpr std::size_t kOwnerHelps = kOwnerLists - 1;

  // A folder a worker claimed and the slot its listing goes to.
  struct Claim {
    Folder folder = kRoot;
    std::size_t slot = 0;
  };
  // A folder the ring knows, as a worker needs it to open the folder: with
  // the stamp its lister noted, or none when it is not listed yet.
  struct Link {
    Folder folder;
    Folder parent;
    std::string name;
    platform::FolderStamp stamp;
  };

  // What listing one folder cost its lister, in nanoseconds: when it ended
  // (on a steady clock), the time it took and the processor time the lister
  // spent meanwhile; and how many of the lister's listings it stands for
  // when the lister measures only some.
  struct ListingCost {
    std::uint64_t end = 0;
    std::uint64_t wall = 0;
    std::uint64_t processor = 0;
    std::uint32_t listings = 1;
  };

  // `processors`: how many the listers may keep busy (at least 1).
  AheadRing(std::size_t slots, std::size_t byteBudget, std::size_t workers, std::size_t active,
            std::size_t processors);
  AheadRing(const AheadRing&) = delete;
  AheadRing& operator=(const AheadRing&) = delete;

  std::size_t Slots() const { return slotBytes_.size(); }
  // Whether workers may still join, so that listers should measure what
  // their listings cost; false once all work.
  bool MayGrow() const { return mayGrow_.load(std::memory_order_relaxed); }
  // How many workers claim folders now.
  std::size_t Active() const;

  // The owner's side. `folder` is always the top of the owner's stack: the
  // root first, then as OwnerDone leaves it. OwnerTake returns the slot
  // that holds its listing, or kOwnerLists when the owner must list it now
  // and then call OwnerFilled with its sub-folders' names in listing order.
  // While a worker lists `folder`, it returns kOwnerHelps when the owner
  // should list another folder meanwhile: `help` and `path` as WorkerClaim
  // fills them, handed in with WorkerFilled as worker OwnerHelper(); then
  // the owner takes `folder` again. Waits only while a worker lists
  // `folder` and nothing else can be claimed.
  std::size_t OwnerTake(Folder folder, Claim& help, const std::function<bool(Folder)>& known,
                        std::vector<Link>& path);
  // The worker index under which the owner hands in the folders it lists
  // for the workers.
  std::size_t OwnerHelper() const { return claimOf_.size() - 1; }
  // `stamp` and `cost` as for WorkerFilled.
  void OwnerFilled(Folder folder, const platform::FolderStamp& stamp,
                   const std::vector<std::string_view>& subfolders, const ListingCost& cost);
  // The number of the first sub-folder of a listed `folder`; the others
  // follow in listing order.
  Folder FirstSubfolder(Folder folder) const;
  // `folder` is committed: its slot may be reused, and its sub-folders come
  // next, the one listed last first.
  void OwnerDone(Folder folder);

  // The worker's side; `worker` is its index, 0 to `workers` - 1. Waits for
  // a folder to list; false when the ring stopped. `path` receives the
  // claimed folder and its ancestors, from the folder upwards, up to the
  // first one for which `known` returns true (the root is always known);
  // `known` is called with the ring's lock held.
  bool WorkerClaim(std::size_t worker, Claim& claim, const std::function<bool(Folder)>& known,
                   std::vector<Link>& path);
  // The claimed folder is listed into its slot, which holds `bytes`;
  // `stamp` is the folder's as the lister opened it; `cost` what listing it
  // cost (none when MayGrow() was false).
  void WorkerFilled(std::size_t worker, const Claim& claim, std::size_t bytes,
                    const platform::FolderStamp& stamp,
                    const std::vector<std::string_view>& subfolders, const ListingCost& cost);
  // The worker ends (done or failed); a folder it had claimed is free again.
  void WorkerGone(std::size_t worker);

  // Ends the workers' waits for good: the owner gives up or is done.
  void Stop();

 private:
  enum class State : std::uint8_t { kKnown, kClaimed, kOwnerLists, kListed, kCommitted };
  static constexpr Folder kNone = ~Folder{0};
  struct Node {
    Folder parent = kNone;
    Folder firstChild = 0;
    std::uint32_t children = 0;
    std::uint32_t nameLength = 0;
    std::size_t nameAt = 0;
    std::size_t slot = kOwnerLists;
    platform::FolderStamp stamp;
    State state = State::kKnown;
  };
  // The ring judges how long listings wait once this many have been handed
  // in since the last judgement, spanning at least this many nanoseconds.
  static constexpr std::size_t kFoldersToJudge = 16;
  static constexpr std::uint64_t kTimeToJudge = 20000000;
  // How much more busy, or how many more listings a second, workers that
  // joined must make the listers to be worth more.
  static constexpr double kGainToGrow = 1.1;

  void AddChildren(Folder folder, const std::vector<std::string_view>& subfolders);
  // Claims `folder` for `worker` and fills `claim` and `path` (WorkerClaim).
  void ClaimFor(std::size_t worker, Folder folder, Claim& claim,
                const std::function<bool(Folder)>& known, std::vector<Link>& path);
  void NoteCost(const ListingCost& cost);
  Folder FindClaimable();
  void WakeWorkers(std::size_t count);

  mutable std::mutex mutex_;
  std::condition_variable ownerWakes_;
  std::condition_variable workerWakes_;
  std::condition_variable joinWakes_;
  // A deque: it grows without copying what it holds, so the table costs
  // its size, never twice or three times that while it grows.
  std::deque<Node> nodes_;
  std::string names_;
  // The owner's stack: the next folder to commit at the back.
  std::vector<Folder> stack_;
  std::vector<std::size_t> slotBytes_;
  std::vector<std::size_t> freeSlots_;
  // Per worker, and last the owner's help: the folder it lists, or kNone.
  std::vector<Folder> claimOf_;
  // The walk of FindClaimable: listed folders and how many of their
  // sub-folders are still to visit.
  std::vector<std::pair<Folder, std::uint32_t>> walk_;
  std::size_t byteBudget_;
  std::size_t bytesAhead_ = 0;
  std::size_t active_;
  std::size_t processors_;
  // The listings since the last judgement: their ratios of time to
  // processor time, their processor time, how many there were, and when
  // the first began and the last ended.
  std::vector<double> ratios_;
  std::uint64_t processorTime_ = 0;
  std::uint64_t listings_ = 0;
  std::uint64_t windowStart_ = 0;
  std::uint64_t windowEnd_ = 0;
  // How many processors the listers kept busy, and how many listings they
  // handed in a second, before the last workers joined; 0 when the last
  // judgement let none join.
  double busyAtGrowth_ = 0;
  double rateAtGrowth_ = 0;
  // When the last workers joined, on the listings' clock.
  std::uint64_t grownAt_ = 0;
  std::size_t workersWaiting_ = 0;
  Folder ownerWaitsFor_ = kNone;
  std::atomic<bool> mayGrow_;
  bool stopped_ = false;
};

// Runs `work(index)` for index 0 to `count` - 1, each on a thread of its
// own, for as long as the object lives, and tells `ring` when each ends.
// The destructor stops the ring and joins the threads, so no worker
// outlives the run however the owner's work ends. A thread that cannot be
// started counts as a worker gone; the owner then does its work.
class AheadWorkers {
 public:
  template <typename Work>
  AheadWorkers(AheadRing& ring, std::size_t count, Work work) : ring_(ring) {
    threads_.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
      try {
        threads_.emplace_back([this, work, index]() mutable {
          try {
            work(index);
          } catch (...) {
            // The owner lists whatever the worker left; it meets the same
            // failure there and reports it.
          }
          ring_.WorkerGone(index);
        });
      } catch (const std::system_error&) {
        ring_.WorkerGone(index);
      }
    }
  }
  ~AheadWorkers();
  AheadWorkers(const AheadWorkers&) = delete;
  AheadWorkers& operator=(const AheadWorkers&) = delete;

 private:
  AheadRing& ring_;
  std::vector<std::thread> threads_;
};

}  // namespace analysis
