#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// What listing one folder cost its lister, in nanoseconds: when it ended (on
// a steady clock), the time it took and the processor time the lister spent
// meanwhile; and how many of the lister's listings it stands for when the
// lister measures only some.
struct ListingCost {
  std::uint64_t end = 0;
  std::uint64_t wall = 0;
  std::uint64_t processor = 0;
  std::uint32_t listings = 1;
};

// How many of a scan's workers list folders. Only the first `active` do at
// first; the others join as listings turn out to wait (requests that go to
// a cold disk or a share), judged after every few listings from two
// measures: r, the typical ratio of a listing's time to the processor time
// its lister spent on it, and how many processors the listers kept busy
// meanwhile. A lister that waits r times as long as it works keeps 1 / r of
// a processor busy, so `processors` × r listers would keep them all busy;
// but listers that wait longer the more requests are in flight (a disk's
// queue) would call for more without end. So the listers at most double at
// a time (four times, where every listing since the last judgement waited
// kClearWait times as long as it worked: a share, whose listings each take
// long, is judged after a few of them, or most workers would idle for much
// of a short run), grow no further than the processors they keep busy say
// they may,
// and stop growing for good once workers that joined made the listers
// neither keep more processors busy nor hand in more listings a second
// (either alone can mislead: a run's start makes its first listings dearer,
// large folders make listings fewer). More requests in flight help a medium
// that makes them wait, and only cost where answers come from memory, where
// r stays near 1. Workers never leave once joined.
//
// It reads no clock: the times come with each ListingCost, so a test gives
// its own. Not thread-safe; the scheduler calls it under its lock.
class ListerGrowth {
 public:
  // `workers`: how many there are; `active`: how many list at first (at
  // most `workers`); `processors`: how many the listers may keep busy (at
  // least 1). The thread that commits lists too and is not counted.
  ListerGrowth(std::size_t workers, std::size_t active, std::size_t processors);

  // How many workers list now, from the first.
  std::size_t Active() const { return active_; }
  // Whether workers may still join, so that listers should measure what
  // their listings cost; false once all list or growing gained nothing.
  bool MayGrow() const { return mayGrow_; }

  // Takes in what one listing cost; returns true when Active() grew. A
  // cost without processor time or time (not measured, too quick for the
  // clocks) tells nothing.
  bool Note(const ListingCost& cost);

 private:
  // Judged once this many listings have been noted since the last
  // judgement, spanning at least this many nanoseconds.
  static constexpr std::size_t kFoldersToJudge = 16;
  static constexpr std::uint64_t kTimeToJudge = 20000000;
  // Judged after this many listings already, and the listers may grow four
  // times, when each of them took at least kClearWait times the processor
  // time its lister spent.
  static constexpr std::size_t kFewFoldersToJudge = 4;
  static constexpr double kClearWait = 8.0;
  // How much more busy, or how many more listings a second, workers that
  // joined must make the listers to be worth more.
  static constexpr double kGainToGrow = 1.1;

  std::size_t workers_;
  std::size_t active_;
  std::size_t processors_;
  bool mayGrow_;
  // The listings since the last judgement: their ratios of time to
  // processor time, their processor time, how many there were, and when
  // the first began and the last ended.
  std::vector<double> ratios_;
  double leastRatio_ = 0;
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
};

}  // namespace analysis
