#include "analysis/MeasuredLister.h"

#include "analysis/FolderScheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The tally of opens stops the workers once reaching folders has cost more
// than about four opens a listing, and savings from a cheap stretch pay for
// no more than a short expensive one.
namespace {

using analysis::FolderScheduler;
using analysis::OpenTally;

struct Stretch {
  std::uint64_t listings;
  std::uint64_t opensEach;
};

struct Case {
  const char* name;
  std::vector<Stretch> stretches;
  // The listing (counted from 1) after which the workers stop; 0: never.
  std::uint64_t stopsAfter;
};

TEST(OpenTallyTest, StopsTheWorkersOnceTheOpensOutrunTheListings) {
  const Case cases[] = {
      {"one open a listing goes on for ever", {{100000, 1}}, 0},
      {"four a listing goes on for ever", {{100000, 4}}, 0},
      {"five a listing uses up the grace", {{100000, 5}}, 1025},
      {"one expensive jump is paid from the grace", {{10, 1}, {1, 900}, {10000, 1}}, 0},
      {"a jump beyond the grace stops at once", {{1, 2000}}, 1},
      // 5000 cheap listings save no more than the grace: the expensive
      // stretch after them stops within a few listings, not a thousand.
      {"a long cheap stretch pays for little", {{5000, 1}, {1000, 204}}, 5006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderScheduler scheduler(4, 4096, 1, 1, 1);
    OpenTally tally(scheduler);
    std::uint64_t listing = 0;
    std::uint64_t stoppedAfter = 0;
    for (const Stretch& stretch : c.stretches) {
      for (std::uint64_t each = 0; each < stretch.listings && stoppedAfter == 0; ++each) {
        tally.Note(stretch.opensEach);
        ++listing;
        if (tally.Stopped()) stoppedAfter = listing;
      }
    }
    EXPECT_EQ(stoppedAfter, c.stopsAfter);
  }
}

}  // namespace
