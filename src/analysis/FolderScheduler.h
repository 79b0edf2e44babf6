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
#include <thread>
#include <vector>

namespace analysis {

// Decides which folder of a scan each thread lists and in which order the
// thread that commits them (the owner) takes them: the order of a scan on
// one thread, depth first, the sub-folder listed last first. It alone keeps
// that order: the owner asks it for the next folder to commit. Worker
// threads list folders ahead of the owner, each into a slot of the caller's
// array of Slots() listings; the scheduler says who may touch which slot
// when.
//
// The scheduler knows the folders by number: the root is kRoot, and the
// folders a listing finds get consecutive numbers in listing order when the
// listing is handed in.
//
// - A worker claims the earliest folder in commit order that nobody lists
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
//   others wait to join (see ListerGrowth, which the scheduler feeds with
//   what each listing cost).
//
// Each folder moves through these states, under the scheduler's lock, only
// as this table says; nothing else changes a folder's state:
//
//   from         to           by
//   kKnown       kClaimed     WorkerClaim, or OwnerNext answering kHelp:
//                             the earliest kKnown folder in commit order
//                             (FindClaimable); takes a free slot
//   kKnown       kOwnerLists  OwnerNext answering kListYourself: the next
//                             folder to commit, which nobody has claimed
//   kClaimed     kListed      WorkerFilled (a worker's, or the owner's help)
//   kClaimed     kKnown       WorkerGone: its lister ended; the slot is free
//   kOwnerLists  kListed      OwnerFilled
//   kListed      kCommitted   OwnerDone, after OwnerNext named it: its slot
//                             (if any) is free again, its sub-folders come
//                             next in commit order
//
// A folder is created kKnown when its parent turns kListed, and stays in
// the table, kCommitted, until the run ends.
//
// Descriptors: a lister hands in an open descriptor of the folder it
// listed. The scheduler holds it, up to `descriptors` at a time, while any
// sub-folder of that folder is still to be listed, and names it with each
// claim of one of them: the sub-folder is opened right below it, and no
// thread opens a folder above it again. The lister that hands in the last
// sub-folder closes it. When all `descriptors` are held, the one held
// longest that no lister uses gives way to the newest (ToClose::evicted).
// A folder whose parent's descriptor is not held (it gave way, or the
// system ran out of descriptors: see Shed) is reached by its lister's own
// chain of descriptors. So is a folder the owner lists itself while all
// `descriptors` are held, and its own descriptor is not handed on
// (OwnerStep::handOn): the tree is deeper than they reach, and the owner's
// chain, following the order of commits, keeps the way back up as cheap as
// on one thread.
//
// The scheduler keeps every folder it learnt of for the run (its parent,
// its name and its sub-folders' numbers): a few dozen bytes per folder,
// against the listings' bytes per file. Waits use one mutex and three
// condition variables (the owner's, the active workers' and those that
// have not joined yet), and a side wakes the other only when that one
// waits. No caller's code runs under the lock.
class FolderScheduler {
 public:
  using Folder = std::uint32_t;
  static constexpr Folder kRoot = 0;

  // A folder claimed for listing and the slot its listing goes to. With
  // `parent` an open descriptor of its parent (see "Descriptors" above),
  // valid until the folder is handed in, the lister opens the folder by
  // `name` right below it; with -1 it reaches the folder its own way.
  struct Claim {
    Folder folder = kRoot;
    std::size_t slot = 0;
    int parent = -1;
    std::string name;
  };
  // Descriptors the caller closes, outside the scheduler's lock: -1 or an
  // open descriptor each.
  struct ToClose {
    int own = -1;
    int parent = -1;
    int evicted = -1;
  };
  // What a lister needs to open a folder below its parent: the folder's
  // name, and the stamp its lister noted, or none while it is not listed.
  struct Link {
    Folder folder;
    Folder parent;
    std::string name;
    platform::FolderStamp stamp;
  };

  using ListingCost = analysis::ListingCost;

  // What the owner does next (see OwnerNext).
  struct OwnerStep {
    enum class Kind : std::uint8_t {
      // `folder`, the next to commit, is listed in `slot`: commit it, then
      // OwnerDone.
      kListed,
      // Nobody lists `folder`, the next to commit: list it, OwnerFilled,
      // commit it, OwnerDone.
      kListYourself,
      // A worker lists the next folder right now: list the claimed
      // `folder` into `slot` for the workers meanwhile, hand it in with
      // WorkerFilled as OwnerHelper(), then ask again.
      kHelp,
      // Every folder is committed.
      kDone,
    };
    Kind kind = Kind::kDone;
    Folder folder = kRoot;
    // The listing's slot, for kListed and kHelp.
    std::size_t slot = 0;
    // For kListYourself and kHelp: as Claim's.
    int parent = -1;
    std::string name;
    // For kListYourself: whether the scheduler would hold the folder's
    // descriptor for its sub-folders; not while it holds all it may.
    bool handOn = false;
  };

  // `workers`, `active` and `processors` as for ListerGrowth. With no
  // slots, the owner lists every folder itself. The scheduler holds at
  // most `descriptors` descriptors of listed folders at a time.
  FolderScheduler(std::size_t slots, std::size_t byteBudget, std::size_t workers,
                  std::size_t active, std::size_t processors, std::size_t descriptors = 0);
  // Descriptors still held are not closed here: see Shed.
  ~FolderScheduler() = default;
  FolderScheduler(const FolderScheduler&) = delete;
  FolderScheduler& operator=(const FolderScheduler&) = delete;

  std::size_t Slots() const { return slotBytes_.size(); }
  // Whether workers may still join, so that listers should measure what
  // their listings cost; false once all work.
  bool MayGrow() const { return mayGrow_.load(std::memory_order_relaxed); }
  // Whether the scheduler may hold descriptors of listed folders (see
  // "Descriptors"); false from the first Shed on. A lister hands one in
  // only then: otherwise it would be closed at once.
  bool Holds() const { return holds_.load(std::memory_order_relaxed); }
  // How many workers claim folders now; it never shrinks.
  std::size_t Active() const { return active_.load(std::memory_order_relaxed); }

  // The name, parent and stamp of a folder the scheduler knows, for a
  // lister that must learn the way to a claimed folder: it asks for the
  // claimed folder, then for its parent, until it meets one it knows (the
  // root has no link; every lister knows it).
  Link LinkOf(Folder folder) const;

  // The owner's side. Says what to do next, for the next folder to commit:
  // the root first, then in commit order (see OwnerStep). Waits only while
  // a worker lists that folder and nothing else can be claimed.
  OwnerStep OwnerNext();
  // The worker index under which the owner hands in the folders it lists
  // for the workers.
  std::size_t OwnerHelper() const { return claimOf_.size() - 1; }
  // The owner listed `folder` after kListYourself; `subfolders` are the
  // names of its sub-folders in listing order; `fd`, `stamp` and `cost` as
  // for WorkerFilled.
  [[nodiscard]] ToClose OwnerFilled(Folder folder, int fd, const platform::FolderStamp& stamp,
                                    const std::vector<std::string_view>& subfolders,
                                    const ListingCost& cost);
  // The number of the first sub-folder of a listed `folder`; the others
  // follow in listing order.
  Folder FirstSubfolder(Folder folder) const;
  // `folder`, the one OwnerNext named last, is committed: its slot may be
  // reused, and its sub-folders come next, the one listed last first.
  void OwnerDone(Folder folder);

  // The worker's side; `worker` is its index, 0 to `workers` - 1. Waits for
  // a folder to list; false when the scheduler stopped.
  bool WorkerClaim(std::size_t worker, Claim& claim);
  // The claimed folder is listed into its slot, which holds `bytes`; `fd`
  // is an open descriptor of it that the lister gives up (or -1), `stamp`
  // the folder's as the lister opened it, `cost` what listing it cost (none
  // when MayGrow() was false). Returns what the lister closes: `fd` unless
  // the scheduler holds it for the folder's sub-folders, the parent's
  // descriptor once no sub-folder of it is left to list, and one that gave
  // way to `fd`.
  [[nodiscard]] ToClose WorkerFilled(std::size_t worker, const Claim& claim, std::size_t bytes,
                                     int fd, const platform::FolderStamp& stamp,
                                     const std::vector<std::string_view>& subfolders,
                                     const ListingCost& cost);
  // The worker ends (done or failed); a folder it had claimed is free again.
  void WorkerGone(std::size_t worker);

  // The lister of the claimed `folder` could not open it below the
  // parent's descriptor for want of descriptors, and does not use that any
  // more: the scheduler holds none from now on, as Shed says, and what
  // `out` gets may include that parent's.
  void GiveBack(Folder folder, std::vector<int>& out);
  // Holds no descriptor from now on: those no lister is opening a folder
  // below go into `out` for the caller to close, the others come back with
  // the listing that used them (ToClose::parent). For when the system has
  // run out of descriptors, and at the run's end, once no lister works:
  // then every one goes into `out`. Cheap to call again.
  void Shed(std::vector<int>& out);

  // Ends the workers' claims for good: the owner gives up, is done, or
  // goes on alone. Workers still listing hand their folders in; from then
  // on the owner lists every folder nobody has listed (OwnerNext answers no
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
    // The listed folder's descriptor while the scheduler holds it, and how
    // many of its sub-folders are not yet listed.
    int fd = -1;
    std::uint32_t unlisted = 0;
    // How many of its sub-folders are being opened below `fd` now, and
    // whether this folder is (its parent's `fd` was named when it was
    // claimed, and it is not handed in yet).
    std::uint32_t lent = 0;
    bool borrows = false;
    State state = State::kKnown;
  };

  void AddChildren(Folder folder, const std::vector<std::string_view>& subfolders);
  // Claims `folder` for `worker` into a free slot.
  Claim ClaimFor(std::size_t worker, Folder folder);
  // The open parent and the name by which `folder`, claimed now, is
  // reached.
  void Reach(Folder folder, int& parent, std::string& name);
  // What a listed folder's `fd` and its parent's come to (see WorkerFilled).
  ToClose Listed(Folder folder, int fd);
  // Shed, under the lock.
  void ShedLocked(std::vector<int>& out);
  // The folder no longer borrows its parent's descriptor, if it did.
  void ReturnBorrowed(Node& node);
  // Stops holding the descriptor of the folder held_[index]; returns it.
  int Unhold(std::size_t index);
  void NoteCost(const ListingCost& cost);
  // Whether a folder may be listed ahead now: a slot is free and the
  // listings ahead stay within their budget.
  bool RoomAhead() const;
  Folder FindClaimable();
  // Wakes up to `count` waiting workers, none while there is no room ahead.
  void WakeWorkers(std::size_t count);

  mutable std::mutex mutex_;
  std::condition_variable ownerWakes_;
  std::condition_variable workerWakes_;
  std::condition_variable joinWakes_;
  // A deque: it grows without copying what it holds, so the table costs
  // its size, never twice or three times that while it grows.
  std::deque<Node> nodes_;
  std::string names_;
  // The commit order's folders still to come: the next at the back, then
  // each entry's whole subtree before the entry below it.
  std::vector<Folder> toCommit_;
  std::vector<std::size_t> slotBytes_;
  std::vector<std::size_t> freeSlots_;
  // Per worker, and last the owner's help: the folder it lists, or kNone.
  std::vector<Folder> claimOf_;
  // The walk of FindClaimable: listed folders and how many of their
  // sub-folders are still to visit.
  std::vector<std::pair<Folder, std::uint32_t>> walk_;
  std::size_t byteBudget_;
  std::size_t heldLimit_;
  // The folders whose descriptors the scheduler holds.
  std::vector<Folder> held_;
  std::size_t bytesAhead_ = 0;
  ListerGrowth growth_;
  std::size_t workersWaiting_ = 0;
  Folder ownerWaitsFor_ = kNone;
  // growth_.MayGrow() and growth_.Active(), to read without the lock.
  std::atomic<bool> mayGrow_;
  std::atomic<std::size_t> active_;
  // heldLimit_ > 0, to read without the lock.
  std::atomic<bool> holds_;
  bool stopped_ = false;
};

// Runs `work(index)` for index 0 to `count` - 1, each on a thread of its
// own, for as long as the object lives, and tells `scheduler` when each
// ends. A worker's thread starts once the scheduler lets it list: those
// active now at once, the others when Grow() finds them active, so that a
// run on a medium that never calls for them starts none. The destructor
// stops the scheduler and joins the threads, so no worker outlives the run
// however the owner's work ends. A thread that cannot be started counts as
// a worker gone; the owner then does its work.
class ListingWorkers {
 public:
  ListingWorkers(FolderScheduler& scheduler, std::size_t count,
                 std::function<void(std::size_t)> work);
  ~ListingWorkers();
  ListingWorkers(const ListingWorkers&) = delete;
  ListingWorkers& operator=(const ListingWorkers&) = delete;

  // Starts the threads of the workers the scheduler has let list since.
  // Only the thread that made the object calls it.
  void Grow();

 private:
  FolderScheduler& scheduler_;
  std::size_t count_;
  std::function<void(std::size_t)> work_;
  std::vector<std::thread> threads_;
};

}  // namespace analysis
