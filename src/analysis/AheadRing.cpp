#include "analysis/AheadRing.h"

#include <algorithm>

namespace analysis {

AheadRing::AheadRing(std::size_t slots, std::size_t byteBudget, std::size_t workers,
                     std::size_t active, std::size_t processors)
    : slotBytes_(slots, 0),
      claimOf_(workers + 1, kNone),
      byteBudget_(byteBudget),
      active_(std::min(active, workers)),
      processors_(std::max<std::size_t>(processors, 1)),
      mayGrow_(active < workers) {
  nodes_.emplace_back();
  stack_.push_back(kRoot);
  for (std::size_t slot = slots; slot-- > 0;) freeSlots_.push_back(slot);
}

void AheadRing::AddChildren(Folder folder, const std::vector<std::string_view>& subfolders) {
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

void AheadRing::NoteCost(const ListingCost& cost) {
  if (!mayGrow_.load(std::memory_order_relaxed)) return;
  // A listing too quick for the clocks tells nothing.
  if (cost.processor == 0 || cost.wall == 0) return;
  const std::uint64_t start = cost.end - std::min(cost.end, cost.wall);
  // What the workers that joined last changed shows only in listings begun
  // since: those of the listers before them would hide it.
  if (start < grownAt_) return;
  if (ratios_.empty() || start < windowStart_) windowStart_ = start;
  windowEnd_ = std::max(windowEnd_, cost.end);
  processorTime_ += cost.processor * std::max<std::uint32_t>(cost.listings, 1);
  listings_ += std::max<std::uint32_t>(cost.listings, 1);
  ratios_.push_back(static_cast<double>(cost.wall) / static_cast<double>(cost.processor));
  if (ratios_.size() < kFoldersToJudge || windowEnd_ - windowStart_ < kTimeToJudge) return;

  // The median: a single listing held up by chance must not send for more
  // workers where answers come from memory.
  std::nth_element(ratios_.begin(), ratios_.begin() + ratios_.size() / 2, ratios_.end());
  const double ratio = ratios_[ratios_.size() / 2];
  const auto span = static_cast<double>(windowEnd_ - windowStart_);
  const double busy = static_cast<double>(processorTime_) / span;
  const double rate = static_cast<double>(listings_) / span;
  ratios_.clear();
  processorTime_ = 0;
  listings_ = 0;

  // The last workers to join gained nothing (the medium answers no faster
  // for being asked more at once): more would only queue. Both measures
  // must say so: the first listings of a run also pay for its start (fresh
  // buffers, first faults), which makes the processors look busier then
  // than the listings were, and a few large folders make a window's
  // listings fewer.
  if (busyAtGrowth_ > 0 && busy < kGainToGrow * busyAtGrowth_ &&
      rate < kGainToGrow * rateAtGrowth_) {
    mayGrow_.store(false, std::memory_order_relaxed);
    return;
  }
  const auto processors = static_cast<double>(processors_);
  // The owner lists as well.
  const std::size_t listers = active_ + 1;
  const double listersWanted =
      std::min({processors * ratio,
                static_cast<double>(listers) * processors / std::max(busy, 0.001),
                2.0 * static_cast<double>(listers)});
  // A whole lister more must be wanted: listers that only share the
  // processors wait for them in proportion, and would otherwise call for
  // one more each time.
  if (listersWanted < static_cast<double>(listers + 1)) {
    busyAtGrowth_ = 0;
    return;
  }
  const std::size_t workers = claimOf_.size() - 1;
  active_ = std::min(workers, static_cast<std::size_t>(listersWanted) - 1);
  busyAtGrowth_ = busy;
  rateAtGrowth_ = rate;
  grownAt_ = windowEnd_;
  if (active_ == workers) mayGrow_.store(false, std::memory_order_relaxed);
  joinWakes_.notify_all();
}

std::size_t AheadRing::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void AheadRing::WakeWorkers(std::size_t count) {
  if (workersWaiting_ == 0 || count == 0) return;
  if (count >= workersWaiting_) {
    workerWakes_.notify_all();
  } else {
    for (std::size_t each = 0; each < count; ++each) workerWakes_.notify_one();
  }
}

AheadRing::Folder AheadRing::FindClaimable() {
  if (freeSlots_.empty() || bytesAhead_ > byteBudget_) return kNone;
  // Visit the known folders in the order the owner will commit them: each
  // stack entry from the top, and before the next entry everything known
  // below it. A folder still being listed hides its insides; a listed one
  // shows its sub-folders, the one listed last first.
  for (std::size_t entry = stack_.size(); entry-- > 0;) {
    walk_.clear();
    Folder next = stack_[entry];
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

std::size_t AheadRing::OwnerTake(Folder folder, Claim& help,
                                 const std::function<bool(Folder)>& known,
                                 std::vector<Link>& path) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Looked up afresh after each wait: the table grows meanwhile.
    Node& node = nodes_[folder];
    if (node.state == State::kListed) return node.slot;
    if (node.state == State::kKnown) {
      node.state = State::kOwnerLists;
      return kOwnerLists;
    }
    if (const Folder other = FindClaimable(); other != kNone) {
      ClaimFor(OwnerHelper(), other, help, known, path);
      return kOwnerHelps;
    }
    ownerWaitsFor_ = folder;
    ownerWakes_.wait(lock);
    ownerWaitsFor_ = kNone;
  }
}

void AheadRing::OwnerFilled(Folder folder, const platform::FolderStamp& stamp,
                            const std::vector<std::string_view>& subfolders,
                            const ListingCost& cost) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  node.state = State::kListed;
  node.slot = kOwnerLists;
  node.stamp = stamp;
  AddChildren(folder, subfolders);
  NoteCost(cost);
}

AheadRing::Folder AheadRing::FirstSubfolder(Folder folder) const {
  std::lock_guard lock(mutex_);
  return nodes_[folder].firstChild;
}

void AheadRing::OwnerDone(Folder folder) {
  std::lock_guard lock(mutex_);
  Node& node = nodes_[folder];
  stack_.pop_back();
  for (std::uint32_t child = 0; child < node.children; ++child) {
    stack_.push_back(node.firstChild + child);
  }
  node.state = State::kCommitted;
  if (node.slot != kOwnerLists) {
    bytesAhead_ -= slotBytes_[node.slot];
    slotBytes_[node.slot] = 0;
    freeSlots_.push_back(node.slot);
    node.slot = kOwnerLists;
    WakeWorkers(1);
  }
}

bool AheadRing::WorkerClaim(std::size_t worker, Claim& claim,
                            const std::function<bool(Folder)>& known, std::vector<Link>& path) {
  std::unique_lock lock(mutex_);
  Folder folder = kNone;
  for (;;) {
    if (stopped_) return false;
    if (worker >= active_) {
      joinWakes_.wait(lock);
      continue;
    }
    folder = FindClaimable();
    if (folder != kNone) break;
    ++workersWaiting_;
    workerWakes_.wait(lock);
    --workersWaiting_;
  }
  ClaimFor(worker, folder, claim, known, path);
  return true;
}

void AheadRing::ClaimFor(std::size_t worker, Folder folder, Claim& claim,
                         const std::function<bool(Folder)>& known, std::vector<Link>& path) {
  Node& node = nodes_[folder];
  node.state = State::kClaimed;
  node.slot = freeSlots_.back();
  freeSlots_.pop_back();
  claimOf_[worker] = folder;
  claim = {folder, node.slot};
  path.clear();
  for (Folder each = folder; each != kRoot && !known(each); each = nodes_[each].parent) {
    const Node& link = nodes_[each];
    path.push_back({each, link.parent, names_.substr(link.nameAt, link.nameLength), link.stamp});
  }
}

void AheadRing::WorkerFilled(std::size_t worker, const Claim& claim, std::size_t bytes,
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

void AheadRing::WorkerGone(std::size_t worker) {
  std::lock_guard lock(mutex_);
  const Folder folder = claimOf_[worker];
  if (folder == kNone) return;
  claimOf_[worker] = kNone;
  // The owner lists it when it gets there; until then another worker may.
  Node& node = nodes_[folder];
  node.state = State::kKnown;
  freeSlots_.push_back(node.slot);
  node.slot = kOwnerLists;
  if (ownerWaitsFor_ == folder) ownerWakes_.notify_one();
  WakeWorkers(1);
}

void AheadRing::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  workerWakes_.notify_all();
  joinWakes_.notify_all();
  ownerWakes_.notify_all();
}

AheadWorkers::~AheadWorkers() {
  ring_.Stop();
  for (std::thread& thread : threads_) thread.join();
}

}  // namespace analysis
