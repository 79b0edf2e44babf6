#pragma once

#include "analysis/ListerGrowth.h"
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
// - Only the first ListerGrowth::Active() workers claim folders; the
//   others wait to join (see ListerGrowth, which the ring feeds with what
//   each listing cost).
//
// Each folder moves through these states, under the ring's lock, only as
// this table says; nothing else changes a node's state:
//
//   from         to           by
//   kKnown       kClaimed     WorkerClaim, or OwnerTake answering kHelp:
//                             the earliest kKnown folder in commit order
//                             (FindClaimable); takes a free slot
//   kKnown       kOwnerLists  OwnerTake answering kListYourself: the owner's
//                             next folder, which nobody has claimed
//   kClaimed     kListed      WorkerFilled (a worker's, or the owner's help)
//   kClaimed     kKnown       WorkerGone: its lister ended; the slot is free
//   kOwnerLists  kListed      OwnerFilled
//   kListed      kCommitted   OwnerDone: its slot (if any) is free again,
//                             its sub-folders go onto the commit stack
//
// A node is created kKnown when its parent turns kListed, and stays in the
// table, kCommitted, until the run ends.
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

  using ListingCost = analysis::ListingCost;

  // What the owner does next with the folder it asked OwnerTake for.
  struct OwnerStep {
    enum class Kind : std::uint8_t {
      // A worker listed it: commit the listing in `slot`.
      kListed,
      // Nobody lists it: list it now, then OwnerFilled.
      kListYourself,
      // A worker lists it right now: list the claimed `help` folder (its
      // path as WorkerClaim gives it) for the workers meanwhile, hand it in
      // with WorkerFilled as OwnerHelper(), then ask again.
      kHelp,
    };
    Kind kind = Kind::kListYourself;
    // The listing's slot, for kListed only.
    std::size_t slot = 0;
  };

  // `workers`, `active` and `processors` as for ListerGrowth.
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
  // root first, then as OwnerDone leaves it. Says what to do with it (see
  // OwnerStep); `help` and `path` are filled for kHelp only. Waits only
  // while a worker lists `folder` and nothing else can be claimed.
  OwnerStep OwnerTake(Folder folder, Claim& help, const std::function<bool(Folder)>& known,
                      std::vector<Link>& path);
  // The worker index under which the owner hands in the folders it lists
  // for the workers.
  std::size_t OwnerHelper() const { return claimOf_.size() - 1; }
  // The owner listed `folder` after kListYourself; `subfolders` are the
  // names of its sub-folders in listing order; `stamp` and `cost` as for
  // WorkerFilled.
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

  // Ends the workers' claims for good: the owner gives up, is done, or
  // goes on alone. Workers still listing hand their folders in; from then
  // on the owner lists every folder nobody has listed (OwnerTake answers no
  // kHelp). Safe to call more than once, from any thread.
  void Stop();

 private:
  enum class State : std::uint8_t { kKnown, kClaimed, kOwnerLists, kListed, kCommitted };
  static constexpr Folder kNone = ~Folder{0};
  // A node's slot while it holds none (kKnown, kOwnerLists, kCommitted, and
  // kListed when the owner listed it).
  static constexpr std::size_t kNoSlot = ~std::size_t{0};
  struct Node {
    Folder parent = kNone;
    Folder firstChild = 0;
    std::uint32_t children = 0;
    std::uint32_t nameLength = 0;
    std::size_t nameAt = 0;
    std::size_t slot = kNoSlot;
    platform::FolderStamp stamp;
    State state = State::kKnown;
  };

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
  ListerGrowth growth_;
  std::size_t workersWaiting_ = 0;
  Folder ownerWaitsFor_ = kNone;
  // growth_.MayGrow(), for listers to read without the lock.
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
