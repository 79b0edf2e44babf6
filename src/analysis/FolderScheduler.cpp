#include "analysis/FolderScheduler.h"

#include <stdexcept>

namespace analysis {

FolderScheduler::FolderScheduler(std::size_t slots, std::size_t byteBudget, std::size_t workers,
                                 std::size_t active, std::size_t processors)
    : slotBytes_(slots, 0),
      claimOf_(workers + 1, kNone),
      byteBudget_(byteBudget),
      growth_(workers, active, processors),
      mayGrow_(growth_.MayGrow()) {
  nodes_.emplace_back();
  toCommit_.push_back(kRoot);
  for (std::size_t slot = slots; slot-- > 0;) freeSlots_.push_back(slot);
}

void FolderScheduler::AddChildren(Folder folder, const std::vector<std::string_view>& subfolders) {
  Node& node = nodes_[folder];
  node.firstChild = static_cast<Folder>(nodes_.size());
  node.children = static_cast<std::uint32_t>(subfolders.size());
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
  if (grew) joinWakes_.notify_all();
}

std::size_t FolderScheduler::Active() const {
  std::lock_guard lock(mutex_);
  return growth_.Active();
}

void FolderScheduler::WakeWorkers(std::size_t count) {
  if (workersWaiting_ == 0 || count == 0) return;
  if (count >= workersWaiting_) {
    workerWakes_.notify_all();
  } else {
    for (std::size_t each = 0; each < count; ++each) workerWakes_.notify_one();
  }
}

FolderScheduler::Folder FolderScheduler::FindClaimable() {
  if (stopped_ || freeSlots_.empty() || bytesAhead_ > byteBudget_) return kNone;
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
    if (toCommit_.empty()) return {Kind::kDone, kNone, kNoSlot};
    const Folder folder = toCommit_.back();
    // Looked up afresh after each wait: the table grows meanwhile.
    Node& node = nodes_[folder];
    if (node.state == State::kListed) return {Kind::kListed, folder, node.slot};
    if (node.state == State::kKnown) {
      node.state = State::kOwnerLists;
      return {Kind::kListYourself, folder, kNoSlot};
    }
    // A worker lists it (kClaimed).
    if (const Folder other = FindClaimable(); other != kNone) {
      const Claim help = ClaimFor(OwnerHelper(), other);
      return {Kind::kHelp, help.folder, help.slot};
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

void FolderScheduler::OwnerFilled(Folder folder, const platform::FolderStamp& stamp,
                                  const std::vector<std::string_view>& subfolders,
                                  const ListingCost& cost) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  node.state = State::kListed;
  node.slot = kNoSlot;
  node.stamp = stamp;
  AddChildren(folder, subfolders);
  NoteCost(cost);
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
  return {folder, node.slot};
}

void FolderScheduler::WorkerFilled(std::size_t worker, const Claim& claim, std::size_t bytes,
                                   const platform::FolderStamp& stamp,
                                   const std::vector<std::string_view>& subfolders,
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
}

void FolderScheduler::WorkerGone(std::size_t worker) {
  std::lock_guard lock(mutex_);
  const Folder folder = claimOf_[worker];
  if (folder == kNone) return;
  claimOf_[worker] = kNone;
  // The owner lists it when it gets there; until then another worker may.
  Node& node = nodes_[folder];
  node.state = State::kKnown;
  freeSlots_.push_back(node.slot);
  node.slot = kNoSlot;
  if (ownerWaitsFor_ == folder) ownerWakes_.notify_one();
  WakeWorkers(1);
}

void FolderScheduler::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  workerWakes_.notify_all();
  joinWakes_.notify_all();
  ownerWakes_.notify_all();
}

ListingWorkers::~ListingWorkers() {
  scheduler_.Stop();
  for (std::thread& thread : threads_) thread.join();
}

}  // namespace analysis
