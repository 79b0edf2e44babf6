/*
 * Checks that an analysis run with a worker thread listing and querying ahead gives the same
 * outcome as a run on one thread. It also checks that closing the window at any yield ends the
 * worker and leaves no descriptor open, how the thread choice follows options and the environment,
 * and the ring's claim, fill and take steps on their own. The parameterized test builds one tree
 * shape, records a reference run with the threads variable at "1", then compares three runs at "2"
 * against it. Each run compares calls from the scan on, found files and folders, messages and
 * slack figures.
 */
#include "analysis/AheadRing.h"

#include "RunAnalysisFixture.h"
#include "analysis/AAI.h"
#include "analysis/ScanOptions.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

// A run with the worker thread listing and querying ahead gives what a run
// on one thread gives: the same lists, yields, refreshes and left-out
// entries, on trees of many shapes and with faults met by either thread.
namespace {

using enginetest::DescriptorsInto;
using enginetest::Faults;
using enginetest::FaultyFileSystem;
using enginetest::RunAnalysisTest;
using testsupport::RecordingView;
using testsupport::ScopedEnv;

// Everything a run shows or leaves behind.
struct Outcome {
  // Only the view's calls from the scan on, as cut by FromScanOn, so the probe's variable number
  // of yields before it cannot make two runs differ.
  QStringList calls;
  QStringList files;
  QStringList dirs;
  QStringList messages;
  float slackBytes = 0;
  float slackPercent = 0;
  // The defaulted comparison checks all six fields member by member, and the floats must match
  // exactly.
  bool operator==(const Outcome&) const = default;
};

// PathList is read from index 1 up to and including UpperBound; when UpperBound is below 1 the
// loop does not run and the result is empty.
QStringList Entries(const analysis::PathList& list) {
  QStringList entries;
  for (std::int64_t i = 1; i <= list.UpperBound(); ++i) entries.append(list.At(i));
  return entries;
}

// Each entry under /proc/self/task is one thread of this process on Linux, so a worker that was
// not joined shows up as one more.
int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// name is used for the printed and generated test names, build fills the drive's tree, and faults
// goes to the FaultyFileSystem of every run.
struct Shape {
  const char* name;
  std::function<void(testsupport::TempTree&)> build;
  Faults faults;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// The calls from the scan on: the probe before it yields as often as its
// helper takes.
QStringList FromScanOn(const QStringList& calls) {
  return calls.mid(calls.indexOf(QStringLiteral("SetStatusTimerEnabled 1")));
}

// The first call where two runs differ, for a readable failure.
std::string FirstDifference(const QStringList& a, const QStringList& b) {
  // Only the shared prefix is compared; when it matches, the lists differ in length and the
  // lengths are reported.
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return "call " + std::to_string(i) + ": " + a[i].toStdString() + " vs " + b[i].toStdString();
    }
  }
  return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

void AddFiles(testsupport::TempTree& tree, const std::string& folder, int count, int seed) {
  for (int i = 0; i < count; ++i) {
    // Lengths stay in 0..8999. For example, seed 0 and i 2 give 15838 % 9000 = 6838, and seed 0
    // and i 0 give an empty file.
    const int length = (i * 7919 + seed * 104729) % 9000;
    tree.AddSparseFile(folder + "/f" + std::to_string(i), length);
  }
}

// Each shape yields more than 2048 files, as the test asserts. For example, "wide" has 3 × 1200 =
// 3600 and "empty folders" has 40 × 60 = 2400.
const Shape kShapes[] = {
    {"wide",
     [](testsupport::TempTree& tree) {
       for (int f = 0; f < 3; ++f) AddFiles(tree, "c/w" + std::to_string(f), 1200, f);
     },
     {}},
    {"deep",
     [](testsupport::TempTree& tree) {
       tree.AddFolder("c/deep");
       // The 2000 flat files bring the shape over the 2048 bound next to the chain under c/deep.
       tree.AddDeepChain("c/deep", 300, "d", 700);
       AddFiles(tree, "c/flat", 2000, 4);
     },
     {}},
    {"empty folders",
     [](testsupport::TempTree& tree) {
       // 400 folders each hold only an empty inner folder, so most folders give no files at all.
       for (int f = 0; f < 400; ++f) tree.AddFolder("c/e/" + std::to_string(f) + "/inner");
       for (int f = 0; f < 40; ++f) AddFiles(tree, "c/n/" + std::to_string(f), 60, f);
     },
     {}},
    {"dot folders",
     [](testsupport::TempTree& tree) {
       AddFiles(tree, "c/.cache/x", 800, 1);
       AddFiles(tree, "c/home/.config", 300, 2);
       AddFiles(tree, "c/home/docs", 2500, 3);
       tree.AddFile("c/.profile", "p");
       tree.AddFile("c/home/.hidden", "h");
     },
     {}},
    {"random tree",
     [](testsupport::TempTree& tree) {
       // The fixed seed 7 builds the same tree on every run. Each new folder hangs under a
       // randomly chosen earlier one, so depth and width vary.
       std::mt19937 random(7);
       std::vector<std::string> folders{"c"};
       for (int i = 0; i < 120; ++i) {
         folders.push_back(folders[random() % folders.size()] + "/r" + std::to_string(i));
         tree.AddFolder(folders.back());
       }
       // c/r0 is the first folder made, so it always exists; the hard links made later point at
       // these base files.
       for (int i = 0; i < 20; ++i) tree.AddFile("c/r0/base" + std::to_string(i), "linked");
       for (int i = 0; i < 3000; ++i) {
         // 3000 files with lengths below 70000 go into random folders.
         tree.AddSparseFile(folders[random() % folders.size()] + "/x" + std::to_string(i),
                            random() % 70000);
       }
       for (int i = 0; i < 20; ++i) {
         tree.AddHardLink(folders[random() % folders.size()] + "/link" + std::to_string(i),
                          "c/r0/base" + std::to_string(i));
       }
     },
     {}},
    {"faults",
     [](testsupport::TempTree& tree) {
       // 30 × 90 = 2700 files, plus two folders named "locked", one of them nested in folder 5,
       // each with 50 files.
       for (int f = 0; f < 30; ++f) AddFiles(tree, "c/g/" + std::to_string(f), 90, f);
       AddFiles(tree, "c/g/locked", 50, 9);
       AddFiles(tree, "c/g/5/locked", 50, 9);
     },
     // Entries of unknown kind, a refused and vanished query in several
     // folders, and folders that refuse their listing.
     {.unknown = {"f3", "f17", "f89", "5"},
      .refused = {"f11"},
      .vanished = {"f40", "f41"},
      .unlistable = {"locked", "12"}}},
};

class WorkerMatchesOneThreadTest : public RunAnalysisTest,
                                   public testing::WithParamInterface<Shape> {
 protected:
  Outcome RunWithThreads(const char* threads) {
    ScopedEnv env(analysis::kThreadsVariable, threads);
    RecordingView view;
    // messages_ belongs to the fixture and collects across runs, so it is cleared so that each
    // Outcome holds only its own run's messages.
    messages_.clear();
    FaultyFileSystem fs(drive_.CRoot(), GetParam().faults);
    common::RunAnalysis(view, fs, settings_);
    // No file opened through the faulty file system may stay open after the run, faults included.
    EXPECT_EQ(fs.OpenNow(), 0u);
    // The braces fill Outcome in field order. The lists are read from AAI after the run, so they
    // reflect the run just finished.
    return {FromScanOn(view.Calls()),  Entries(AAI::FoundFiles()),
            Entries(AAI::FoundDirs()), messages_,
            common::LastSlackBytes(),  common::LastSlackPercent()};
  }
};

TEST_P(WorkerMatchesOneThreadTest, SameListsYieldsRefreshesAndLeftOut) {
  // The tree is built once and shared by the reference run and all three worker runs.
  GetParam().build(drive_.Tree());
  const Outcome one = RunWithThreads("1");
  ASSERT_GT(one.files.size(), 2048) << "the measuring must span several blocks";
  // Three rounds give timing-dependent differences between the threads more chances to show.
  for (int round = 0; round < 3; ++round) {
    const Outcome two = RunWithThreads("2");
    // EXPECT_TRUE with == is used instead of EXPECT_EQ, so a failure prints only the first
    // differing call and not two lists of thousands.
    EXPECT_TRUE(two.calls == one.calls) << FirstDifference(two.calls, one.calls);
    EXPECT_TRUE(two.files == one.files) << FirstDifference(two.files, one.files);
    EXPECT_TRUE(two.dirs == one.dirs) << FirstDifference(two.dirs, one.dirs);
    EXPECT_EQ(two.messages, one.messages);
    EXPECT_EQ(two.slackBytes, one.slackBytes);
    EXPECT_EQ(two.slackPercent, one.slackPercent);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkerMatchesOneThreadTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) {
                           std::string name = info.param.name;
                           // gtest allows only letters, digits and underscores in parameter names,
                           // so "empty folders" becomes "empty_folders".
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

// The window closed at any yield: the run ends without touching the view
// again, the worker is gone and no descriptor of the drive stays open.
TEST_F(RunAnalysisTest, ClosingTheWindowAtAnyPointEndsTheWorker) {
  for (int f = 0; f < 60; ++f) {
    // 60 folders are spread over seven parents d0..d6, with 50 files each, 3000 in all.
    AddFiles(drive_.Tree(), "c/d" + std::to_string(f % 7) + "/" + std::to_string(f), 50, f);
  }
  ScopedEnv env(analysis::kThreadsVariable, "2");
  // A first full run counts how many yields the scan makes, which bounds the closing points.
  FaultyFileSystem warm(drive_.CRoot(), {});
  RecordingView first;
  common::RunAnalysis(first, warm, settings_);
  const int yields =
      static_cast<int>(FromScanOn(first.Calls()).count(QStringLiteral("ProcessEvents")));
  // The baseline is taken after a completed two-thread run, so any worker still alive later raises
  // the count.
  const int threads = ThreadCount();

  std::mt19937 random(11);
  // The first two and last two yields are always tried, plus 12 points drawn with seed 11 from
  // 1..yields.
  std::vector<int> points{1, 2, yields - 1, yields};
  for (int i = 0; i < 12; ++i) points.push_back(1 + static_cast<int>(random() % yields));
  for (const int point : points) {
    SCOPED_TRACE(point);
    RecordingView view;
    // Counted from the scan on, since the probe yields as often as it waits.
    int seen = 0;
    // Yields count only once the timer is on or the analysis status shows. Returning false at the
    // point-th counted yield closes the window.
    view.SetEventsHook([&](int) {
      if (view.TimerEnabled() ||
          view.Status() == QStringLiteral("Speicherbelegung wird analysiert")) {
        ++seen;
      }
      return seen < point;
    });
    FaultyFileSystem fs(drive_.CRoot(), {});
    common::RunAnalysis(view, fs, settings_);
    EXPECT_EQ(view.CallsAfterClose(), 0);
    // seen equals point only if the run yielded no more once the window was closed.
    EXPECT_EQ(seen, point);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(fs.OpenNow(), 0u);
    EXPECT_EQ(DescriptorsInto(drive_.CRoot()), 0);
  }
}

// CLUSTOMAT_THREADS=1 keeps a run on one thread; options set by a caller
// take precedence over the variable.
TEST(ScanOptionsTest, ThreadsFromOptionsOrEnvironment) {
  const struct {
    int threads;
    const char* variable;
    bool worker;
  } cases[] = {{0, "1", false}, {0, "2", true}, {1, "2", false}, {2, "1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " " + c.variable);
    ScopedEnv env(analysis::kThreadsVariable, c.variable);
    analysis::ScanOptions options;
    options.threads = c.threads;
    EXPECT_EQ(analysis::UsesWorker(options), c.worker);
  }
}

// The ring itself, with a worker that fills pieces and an owner that takes
// them in order, fills what the worker has not reached and helps ahead.
TEST(AheadRingTest, EveryPieceIsFilledOnceAndTakenInOrder) {
  for (const std::size_t batch : {std::size_t{1}, std::size_t{4}}) {
    constexpr std::uint64_t kPieces = 5000;
    // content has one entry per slot, so a later piece sharing a slot overwrites an earlier one.
    // The check on the taken value therefore catches a slot reused too early.
    analysis::AheadRing ring(8, 1 << 20, batch);
    std::vector<std::uint64_t> content(ring.Slots());
    std::vector<int> filledBy(kPieces, 0);
    std::vector<std::uint64_t> taken;
    {
      // The worker claims pieces in order. kStop ends it, kFill fills and counts 1, and any other
      // claim skips filling; WorkerDone follows every piece that was not stopped.
      analysis::AheadWorker worker(ring, [&] {
        for (std::uint64_t piece = 0; piece < kPieces; ++piece) {
          const auto claim = ring.WorkerClaim(piece);
          if (claim == analysis::AheadRing::Claim::kStop) return;
          if (claim == analysis::AheadRing::Claim::kFill) {
            content[ring.SlotOf(piece)] = piece * 3;
            filledBy[piece] += 1;
            ring.WorkerFilled(piece, 16);
          }
          ring.WorkerDone(piece);
        }
      });
      for (std::uint64_t piece = 0; piece < kPieces; ++piece) {
        std::uint64_t ahead = 0;
        for (;;) {
          // Every third piece passes &ahead, so the ring may hand the owner a later piece to fill
          // while it waits. The other pieces pass nullptr and get no such work.
          const auto take = ring.OwnerTake(piece, piece % 3 == 0 ? &ahead : nullptr);
          if (take == analysis::AheadRing::Take::kFilled) break;
          // kFill means the owner fills this piece itself and is done; any other answer names an
          // ahead piece, which is filled before asking again.
          const std::uint64_t fill = take == analysis::AheadRing::Take::kFill ? piece : ahead;
          content[ring.SlotOf(fill)] = fill * 3;
          // Owner fills add 100, so a piece filled by both threads shows 101 and one filled twice
          // by the owner shows 200.
          filledBy[fill] += 100;
          ring.OwnerFilled(fill);
          if (take == analysis::AheadRing::Take::kFill) break;
        }
        if (content[ring.SlotOf(piece)] == piece * 3) taken.push_back(piece);
        ring.OwnerDone(piece);
      }
    }
    // Counted after the block holding the worker. Every piece must have been taken with its own
    // value still in its slot.
    ASSERT_EQ(taken.size(), kPieces);
    for (std::uint64_t piece = 0; piece < kPieces; ++piece) {
      // Exactly one fill per piece: 1 by the worker or 100 by the owner.
      EXPECT_TRUE(filledBy[piece] == 1 || filledBy[piece] == 100)
          << piece << " " << filledBy[piece];
    }
  }
}

}  // namespace
