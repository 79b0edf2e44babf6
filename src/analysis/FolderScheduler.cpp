#include "analysis/FolderScheduler.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace analysis {

FolderScheduler::FolderScheduler(std::size_t slots, std::size_t byteBudget, std::size_t workers,
                                 std::size_t active, std::size_t processors,
                                 std::size_t descriptors)
    : slotBytes_(slots, 0),
      claimOf_(workers + 1, kNone),
      byteBudget_(byteBudget),
      heldLimit_(descriptors),
      growth_(workers, active, processors),
      mayGrow_(growth_.MayGrow()),
      active_(growth_.Active()),
      holds_(descriptors > 0) {
  nodes_.emplace_back();
  toCommit_.push_back(kRoot);
  for (std::size_t slot = slots; slot-- > 0;) freeSlots_.push_back(slot);
}

void FolderScheduler::AddChildren(Folder folder, const std::vector<std::string_view>& subfolders) {
  Node& node = nodes_[folder];
  node.firstChild = static_cast<Folder>(nodes_.size());
  node.children = static_cast<std::uint32_t>(subfolders.size());
  node.unlisted = node.children;
  for (const std::string_view name : subfolders) {
    Node child;
    child.parent = folder;
    child.nameAt = names_.size();
    child.nameLength = static_cast<std::uint32_t>(name.size());
    names_.append(name);
    nodes_.push_back(child);
  }
  WakeWorkers(subfolders.size());
}

void FolderScheduler::NoteCost(const ListingCost& cost) {
  const bool grew = growth_.Note(cost);
  mayGrow_.store(growth_.MayGrow(), std::memory_order_relaxed);
  active_.store(growth_.Active(), std::memory_order_relaxed);
  if (grew) joinWakes_.notify_all();
}

bool FolderScheduler::RoomAhead() const {
  return !freeSlots_.empty() && bytesAhead_ <= byteBudget_;
}

void FolderScheduler::WakeWorkers(std::size_t count) {
  // Without room a woken worker finds nothing and sleeps again, at the cost
  // of two switches for each folder listed: the slot freed later wakes one.
  if (workersWaiting_ == 0 || count == 0 || !RoomAhead()) return;
  if (count >= workersWaiting_) {
    workerWakes_.notify_all();
  } else {
    for (std::size_t each = 0; each < count; ++each) workerWakes_.notify_one();
  }
}

FolderScheduler::Folder FolderScheduler::FindClaimable() {
  if (stopped_ || !RoomAhead()) return kNone;
  // Visit the known folders in the order the owner will commit them: each
  // entry of toCommit_ from the back, and before the next entry everything
  // known below it. A folder still being listed hides its insides; a listed
  // one shows its sub-folders, the one listed last first.
  for (std::size_t entry = toCommit_.size(); entry-- > 0;) {
    walk_.clear();
    Folder next = toCommit_[entry];
    for (;;) {
      const Node& node = nodes_[next];
      if (node.state == State::kKnown) return next;
      if (node.state == State::kListed && node.children > 0) walk_.push_back({next, node.children});
      while (!walk_.empty() && walk_.back().second == 0) walk_.pop_back();
      if (walk_.empty()) break;
      --walk_.back().second;
      next = nodes_[walk_.back().first].firstChild + walk_.back().second;
    }
  }
  return kNone;
}

FolderScheduler::OwnerStep FolderScheduler::OwnerNext() {
  using Kind = OwnerStep::Kind;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (toCommit_.empty()) return {Kind::kDone, kNone, kNoSlot, -1, {}};
    const Folder folder = toCommit_.back();
    // Looked up afresh after each wait: the table grows meanwhile.
    Node& node = nodes_[folder];
    if (node.state == State::kListed) return {Kind::kListed, folder, node.slot, -1, {}};
    if (node.state == State::kKnown) {
      node.state = State::kOwnerLists;
      OwnerStep step{Kind::kListYourself, folder, kNoSlot, -1, {}};
      Reach(folder, step.parent, step.name);
      step.handOn = heldLimit_ > 0 && held_.size() < heldLimit_;
      if (heldLimit_ > 0 && !step.handOn) {
        // The tree is deeper than the scheduler holds: the owner keeps to
        // its chain, which then follows the order of commits as on one
        // thread, so that the way back up costs no more than there.
        ReturnBorrowed(node);
        step.parent = -1;
      }
      return step;
    }
    // A worker lists it (kClaimed).
    if (const Folder other = FindClaimable(); other != kNone) {
      Claim help = ClaimFor(OwnerHelper(), other);
      return {Kind::kHelp, help.folder, help.slot, help.parent, std::move(help.name)};
    }
    ownerWaitsFor_ = folder;
    ownerWakes_.wait(lock);
    ownerWaitsFor_ = kNone;
  }
}

FolderScheduler::Link FolderScheduler::LinkOf(Folder folder) const {
  std::lock_guard lock(mutex_);
  const Node& node = nodes_[folder];
  return {folder, node.parent, names_.substr(node.nameAt, node.nameLength), node.stamp};
}

void FolderScheduler::Reach(Folder folder, int& parent, std::string& name) {
  Node& node = nodes_[folder];
  parent = -1;
  name.clear();
  if (node.parent == kNone) return;
  name.assign(names_, node.nameAt, node.nameLength);
  Node& above = nodes_[node.parent];
  if (above.fd < 0) return;
  parent = above.fd;
  ++above.lent;
  node.borrows = true;
}

void FolderScheduler::ReturnBorrowed(Node& node) {
  if (!node.borrows) return;
  --nodes_[node.parent].lent;
  node.borrows = false;
}

int FolderScheduler::Unhold(std::size_t index) {
  Node& node = nodes_[held_[index]];
  const int fd = node.fd;
  node.fd = -1;
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  return fd;
}

FolderScheduler::ToClose FolderScheduler::Listed(Folder folder, int fd) {
  ToClose close;
  Node& node = nodes_[folder];
  if (node.parent != kNone) {
    Node& parent = nodes_[node.parent];
    --parent.unlisted;
    ReturnBorrowed(node);
    // Shed, or no sub-folder left to open below it.
    if (parent.fd >= 0 && (parent.unlisted == 0 || (heldLimit_ == 0 && parent.lent == 0))) {
      close.parent = Unhold(static_cast<std::size_t>(
          std::find(held_.begin(), held_.end(), node.parent) - held_.begin()));
    }
  }
  if (fd >= 0 && node.unlisted > 0 && heldLimit_ > 0 && held_.size() >= heldLimit_) {
    // Full: the folder held longest gives way, as a chain keeps its deepest
    // levels. In a deep tree its sub-folders left may come only once the
    // scan climbs back, while those of the newest come next.
    for (std::size_t each = 0; each < held_.size(); ++each) {
      if (nodes_[held_[each]].lent > 0) continue;
      close.evicted = Unhold(each);
      break;
    }
  }
  if (fd >= 0 && node.unlisted > 0 && held_.size() < heldLimit_) {
    node.fd = fd;
    held_.push_back(folder);
  } else {
    close.own = fd;
  }
  return close;
}

FolderScheduler::ToClose FolderScheduler::OwnerFilled(
    Folder folder, int fd, const platform::FolderStamp& stamp,
    const std::vector<std::string_view>& subfolders, const ListingCost& cost) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  node.state = State::kListed;
  node.slot = kNoSlot;
  node.stamp = stamp;
  AddChildren(folder, subfolders);
  NoteCost(cost);
  return Listed(folder, fd);
}

FolderScheduler::Folder FolderScheduler::FirstSubfolder(Folder folder) const {
  std::lock_guard lock(mutex_);
  return nodes_[folder].firstChild;
}

void FolderScheduler::OwnerDone(Folder folder) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  if (toCommit_.empty() || toCommit_.back() != folder || node.state != State::kListed) {
    throw std::logic_error("a folder committed out of order");
  }
  toCommit_.pop_back();
  for (std::uint32_t child = 0; child < node.children; ++child) {
    toCommit_.push_back(node.firstChild + child);
  }
  node.state = State::kCommitted;
  if (node.slot != kNoSlot) {
    bytesAhead_ -= slotBytes_[node.slot];
    slotBytes_[node.slot] = 0;
    freeSlots_.push_back(node.slot);
    node.slot = kNoSlot;
    WakeWorkers(1);
  }
}

bool FolderScheduler::WorkerClaim(std::size_t worker, Claim& claim) {
  std::unique_lock lock(mutex_);
  Folder folder = kNone;
  for (;;) {
    if (stopped_) return false;
    if (worker >= growth_.Active()) {
      joinWakes_.wait(lock);
      continue;
    }
    folder = FindClaimable();
    if (folder != kNone) break;
    ++workersWaiting_;
    workerWakes_.wait(lock);
    --workersWaiting_;
  }
  claim = ClaimFor(worker, folder);
  return true;
}

FolderScheduler::Claim FolderScheduler::ClaimFor(std::size_t worker, Folder folder) {
  Node& node = nodes_[folder];
  node.state = State::kClaimed;
  node.slot = freeSlots_.back();
  freeSlots_.pop_back();
  claimOf_[worker] = folder;
  Claim claim{folder, node.slot, -1, {}};
  Reach(folder, claim.parent, claim.name);
  return claim;
}

FolderScheduler::ToClose FolderScheduler::WorkerFilled(
    std::size_t worker, const Claim& claim, std::size_t bytes, int fd,
    const platform::FolderStamp& stamp, const std::vector<std::string_view>& subfolders,
    const ListingCost& cost) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[claim.folder];
  node.state = State::kListed;
  node.stamp = stamp;
  slotBytes_[claim.slot] = bytes;
  bytesAhead_ += bytes;
  claimOf_[worker] = kNone;
  AddChildren(claim.folder, subfolders);
  NoteCost(cost);
  if (ownerWaitsFor_ == claim.folder) ownerWakes_.notify_one();
  return Listed(claim.folder, fd);
}

void FolderScheduler::WorkerGone(std::size_t worker) {
  std::lock_guard lock(mutex_);
  const Folder folder = claimOf_[worker];
  if (folder == kNone) return;
  claimOf_[worker] = kNone;
  // The owner lists it when it gets there; until then another worker may.
  Node& node = nodes_[folder];
  node.state = State::kKnown;
  ReturnBorrowed(node);
  freeSlots_.push_back(node.slot);
  node.slot = kNoSlot;
  if (ownerWaitsFor_ == folder) ownerWakes_.notify_one();
  WakeWorkers(1);
}

void FolderScheduler::GiveBack(Folder folder, std::vector<int>& out) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  ReturnBorrowed(node);
  ShedLocked(out);
}

void FolderScheduler::Shed(std::vector<int>& out) {
  std::lock_guard lock(mutex_);
  ShedLocked(out);
}

void FolderScheduler::ShedLocked(std::vector<int>& out) {
  heldLimit_ = 0;
  holds_.store(false, std::memory_order_relaxed);
  for (std::size_t each = held_.size(); each-- > 0;) {
    if (nodes_[held_[each]].lent == 0) out.push_back(Unhold(each));
  }
}

void FolderScheduler::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  workerWakes_.notify_all();
  joinWakes_.notify_all();
  ownerWakes_.notify_all();
}

ListingWorkers::ListingWorkers(FolderScheduler& scheduler, std::size_t count,
                               std::function<void(std::size_t)> work)
    : scheduler_(scheduler), count_(count), work_(std::move(work)) {
  threads_.reserve(count);
  Grow();
}

void ListingWorkers::Grow() {
  const std::size_t wanted = std::min(count_, scheduler_.Active());
  while (threads_.size() < wanted) {
    const std::size_t index = threads_.size();
    try {
      threads_.emplace_back([this, index] {
        try {
          work_(index);
        } catch (...) {
          // The owner lists whatever the worker left; it meets the same
          // failure there and reports it.
        }
        scheduler_.WorkerGone(index);
      });
    } catch (const std::system_error&) {
      scheduler_.WorkerGone(index);
      // Its place stays taken, so the next worker gets the next index.
      threads_.emplace_back();
    }
  }
}

ListingWorkers::~ListingWorkers() {
  scheduler_.Stop();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace analysis
