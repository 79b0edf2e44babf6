#include "analysis/ListerGrowth.h"

#include <algorithm>

namespace analysis {

ListerGrowth::ListerGrowth(std::size_t workers, std::size_t active, std::size_t processors)
    : workers_(workers),
      active_(std::min(active, workers)),
      processors_(std::max<std::size_t>(processors, 1)),
      mayGrow_(active < workers) {}

bool ListerGrowth::Note(const ListingCost& cost) {
  if (!mayGrow_) return false;
  // A listing too quick for the clocks tells nothing.
  if (cost.processor == 0 || cost.wall == 0) return false;
  const std::uint64_t start = cost.end - std::min(cost.end, cost.wall);
  // What the workers that joined last changed shows only in listings begun
  // since: those of the listers before them would hide it.
  if (start < grownAt_) return false;
  if (ratios_.empty() || start < windowStart_) windowStart_ = start;
  windowEnd_ = std::max(windowEnd_, cost.end);
  processorTime_ += cost.processor * std::max<std::uint32_t>(cost.listings, 1);
  listings_ += std::max<std::uint32_t>(cost.listings, 1);
  const double ratio = static_cast<double>(cost.wall) / static_cast<double>(cost.processor);
  leastRatio_ = ratios_.empty() ? ratio : std::min(leastRatio_, ratio);
  ratios_.push_back(ratio);
  if (windowEnd_ - windowStart_ < kTimeToJudge) return false;
  // Where every listing waited most of its time, a few tell enough.
  const bool clear = ratios_.size() >= kFewFoldersToJudge && leastRatio_ >= kClearWait;
  if (ratios_.size() < kFoldersToJudge && !clear) return false;

  // The median: a single listing held up by chance must not send for more
  // workers where answers come from memory.
  std::nth_element(ratios_.begin(), ratios_.begin() + ratios_.size() / 2, ratios_.end());
  const double typical = ratios_[ratios_.size() / 2];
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
    mayGrow_ = false;
    return false;
  }
  const auto processors = static_cast<double>(processors_);
  // The thread that commits lists as well.
  const std::size_t listers = active_ + 1;
  const double listersWanted =
      std::min({processors * typical,
                static_cast<double>(listers) * processors / std::max(busy, 0.001),
                (clear ? 4.0 : 2.0) * static_cast<double>(listers)});
  // A whole lister more must be wanted: listers that only share the
  // processors wait for them in proportion, and would otherwise call for
  // one more each time.
  if (listersWanted < static_cast<double>(listers + 1)) {
    busyAtGrowth_ = 0;
    return false;
  }
  active_ = std::min(workers_, static_cast<std::size_t>(listersWanted) - 1);
  busyAtGrowth_ = busy;
  rateAtGrowth_ = rate;
  grownAt_ = windowEnd_;
  if (active_ == workers_) mayGrow_ = false;
  return true;
}

}  // namespace analysis
