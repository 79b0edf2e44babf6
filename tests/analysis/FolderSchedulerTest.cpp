#include "analysis/FolderScheduler.h"

#include "RunAnalysisFixture.h"
#include "analysis/AAI.h"
#include "analysis/ScanOptions.h"
#include "platform/Medium.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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
  QStringList calls;
  QStringList files;
  QStringList dirs;
  QStringList messages;
  float slackBytes = 0;
  float slackPercent = 0;
  // Requests: folders listed and entries queried.
  std::size_t listed = 0;
  int queries = 0;
  bool operator==(const Outcome&) const = default;
};

QStringList Entries(const analysis::PathList& list) {
  QStringList entries;
  for (std::int64_t i = 1; i <= list.UpperBound(); ++i) entries.append(list.At(i));
  return entries;
}

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

struct Shape {
  const char* name;
  std::function<void(testsupport::TempTree&)> build;
  Faults faults;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// The calls from the scan on: the probe before it yields as often as its
// helper takes.
QStringList FromScanOn(const QStringList& calls) {
  return calls.mid(calls.indexOf(QStringLiteral("SetStatusTimerEnabled 1")));
}

// The first call where two runs differ, for a readable failure.
std::string FirstDifference(const QStringList& a, const QStringList& b) {
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return "call " + std::to_string(i) + ": " + a[i].toStdString() + " vs " + b[i].toStdString();
    }
  }
  return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

void AddFiles(testsupport::TempTree& tree, const std::string& folder, int count, int seed) {
  for (int i = 0; i < count; ++i) {
    const int length = (i * 7919 + seed * 104729) % 9000;
    tree.AddSparseFile(folder + "/f" + std::to_string(i), length);
  }
}

const Shape kShapes[] = {
    {"wide",
     [](testsupport::TempTree& tree) {
       for (int f = 0; f < 3; ++f) AddFiles(tree, "c/w" + std::to_string(f), 1200, f);
     },
     {}},
    {"deep",
     [](testsupport::TempTree& tree) {
       tree.AddFolder("c/deep");
       tree.AddDeepChain("c/deep", 300, "d", 700);
       AddFiles(tree, "c/flat", 2000, 4);
     },
     {}},
    {"empty folders",
     [](testsupport::TempTree& tree) {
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
       std::mt19937 random(7);
       std::vector<std::string> folders{"c"};
       for (int i = 0; i < 120; ++i) {
         folders.push_back(folders[random() % folders.size()] + "/r" + std::to_string(i));
         tree.AddFolder(folders.back());
       }
       for (int i = 0; i < 20; ++i) tree.AddFile("c/r0/base" + std::to_string(i), "linked");
       for (int i = 0; i < 3000; ++i) {
         tree.AddSparseFile(folders[random() % folders.size()] + "/x" + std::to_string(i),
                            random() % 70000);
       }
       for (int i = 0; i < 20; ++i) {
         tree.AddHardLink(folders[random() % folders.size()] + "/link" + std::to_string(i),
                          "c/r0/base" + std::to_string(i));
       }
     },
     {}},
    // More folders than a lister keeps in its own table, so that listers
    // forget and learn paths again.
    {"many folders",
     [](testsupport::TempTree& tree) {
       for (int f = 0; f < 3000; ++f) {
         AddFiles(tree, "c/m" + std::to_string(f % 30) + "/" + std::to_string(f), 1, f);
       }
     },
     {}},
    {"faults",
     [](testsupport::TempTree& tree) {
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

// A shape and the number of workers that list ahead.
using ShapeAndWorkers = std::tuple<Shape, int>;

class WorkerMatchesOneThreadTest : public RunAnalysisTest,
                                   public testing::WithParamInterface<ShapeAndWorkers> {
 protected:
  const Shape& TreeShape() const { return std::get<0>(GetParam()); }

  Outcome RunWithThreads(int threads) {
    ScopedEnv env(analysis::kThreadsVariable, std::to_string(threads).c_str());
    RecordingView view;
    messages_.clear();
    FaultyFileSystem fs(drive_.CRoot(), TreeShape().faults);
    session_.Run(view, fs, settings_);
    EXPECT_EQ(fs.OpenNow(), 0u);
    return {FromScanOn(view.Calls()),  Entries(AAI::FoundFiles()),
            Entries(AAI::FoundDirs()), messages_,
            session_.LastSlackBytes(), session_.LastSlackPercent(),
            fs.Listed().size(),        fs.Queries()};
  }
};

TEST_P(WorkerMatchesOneThreadTest, SameListsYieldsRefreshesAndLeftOut) {
  TreeShape().build(drive_.Tree());
  const Outcome one = RunWithThreads(1);
  ASSERT_GT(one.files.size(), 2048) << "the tree must span many refreshes";
  if (TreeShape().faults.unknown.empty()) {
    // Each folder listed once and each file queried once in the whole run:
    // the measuring asks nothing again.
    EXPECT_EQ(one.listed, static_cast<std::size_t>(one.dirs.size()) + 1);
    EXPECT_EQ(one.queries, one.files.size());
  }
  for (int round = 0; round < 3; ++round) {
    const Outcome many = RunWithThreads(std::get<1>(GetParam()) + 1);
    EXPECT_TRUE(many.calls == one.calls) << FirstDifference(many.calls, one.calls);
    EXPECT_TRUE(many.files == one.files) << FirstDifference(many.files, one.files);
    EXPECT_TRUE(many.dirs == one.dirs) << FirstDifference(many.dirs, one.dirs);
    EXPECT_EQ(many.messages, one.messages);
    EXPECT_EQ(many.slackBytes, one.slackBytes);
    EXPECT_EQ(many.slackPercent, one.slackPercent);
    EXPECT_EQ(many.listed, one.listed);
    EXPECT_EQ(many.queries, one.queries);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WorkerMatchesOneThreadTest,
                         testing::Combine(testing::ValuesIn(kShapes), testing::Values(1, 2, 8, 16)),
                         [](const testing::TestParamInfo<ShapeAndWorkers>& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name + "_" + std::to_string(std::get<1>(info.param)) + "_workers";
                         });

// The window closed at any yield: the run ends without touching the view
// again, the workers (one or eight) are gone and no descriptor of the drive
// stays open.
TEST_F(RunAnalysisTest, ClosingTheWindowAtAnyPointEndsTheWorker) {
  for (int f = 0; f < 60; ++f) {
    AddFiles(drive_.Tree(), "c/d" + std::to_string(f % 7) + "/" + std::to_string(f), 50, f);
  }
  for (const char* setting : {"2", "9"}) {
    SCOPED_TRACE(setting);
    ScopedEnv env(analysis::kThreadsVariable, setting);
    FaultyFileSystem warm(drive_.CRoot(), {});
    RecordingView first;
    session_.Run(first, warm, settings_);
    const int yields =
        static_cast<int>(FromScanOn(first.Calls()).count(QStringLiteral("ProcessEvents")));
    const int threads = ThreadCount();

    std::mt19937 random(11);
    std::vector<int> points{1, 2, yields - 1, yields};
    for (int i = 0; i < 12; ++i) points.push_back(1 + static_cast<int>(random() % yields));
    for (const int point : points) {
      SCOPED_TRACE(point);
      RecordingView view;
      // Counted from the scan on, since the probe yields as often as it waits.
      int seen = 0;
      view.SetEventsHook([&](int) {
        if (view.TimerEnabled() ||
            view.Status() == QStringLiteral("Speicherbelegung wird analysiert")) {
          ++seen;
        }
        return seen < point;
      });
      FaultyFileSystem fs(drive_.CRoot(), {});
      session_.Run(view, fs, settings_);
      EXPECT_EQ(view.CallsAfterClose(), 0);
      EXPECT_EQ(seen, point);
      EXPECT_EQ(ThreadCount(), threads);
      EXPECT_EQ(fs.OpenNow(), 0u);
      EXPECT_EQ(DescriptorsInto(drive_.CRoot()), 0);
    }
  }
}

// CLUSTOMAT_THREADS=N gives N - 1 workers; options set by a caller take
// precedence over the variable; unset, a volume in memory starts one worker
// per processor but one and lets up to kMostWorkers join.
TEST(ScanOptionsTest, WorkersFromOptionsEnvironmentOrMedium) {
  const std::size_t processors =
      QThread::idealThreadCount() > 1 ? static_cast<std::size_t>(QThread::idealThreadCount()) : 1;
  const struct {
    int threads;
    const char* variable;
    analysis::WorkerPlan plan;
  } cases[] = {{0, "1", {0, 0}},
               {0, "2", {1, 1}},
               {0, "9", {8, 8}},
               {1, "9", {0, 0}},
               {3, "1", {2, 2}},
               {0, "500", {analysis::kMostWorkers, analysis::kMostWorkers}},
               {0, "", {analysis::kMostWorkers, processors - 1}},
               {0, "many", {analysis::kMostWorkers, processors - 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " " + c.variable);
    ScopedEnv env(analysis::kThreadsVariable, c.variable);
    analysis::ScanOptions options;
    options.threads = c.threads;
    EXPECT_EQ(analysis::PlanWorkers(options, "/dev/shm"), c.plan);
  }
  EXPECT_FALSE(platform::OnRotationalDisk("/proc"));
  EXPECT_FALSE(platform::OnRotationalDisk("/no/such/folder"));
}

// The scheduler itself on a random tree of folders named by their number
// in it: workers list what it hands them, the owner commits what it names.
// Every folder is listed once, by a worker or by the owner, and the owner
// commits them in the order of a recursive walk, whatever the number of
// workers, how many start at once, and whether they join later. Listers
// learn each folder's name and parent through LinkOf alone.
//
// Each lister hands in a made-up descriptor of the folder it listed (1000
// and the folder's number): a claim names the one of the folder's parent
// while it is held, never one handed back to be closed; each is handed
// back exactly once, during the run or at its end; and with room for all,
// every folder but the root is claimed with its parent's.
TEST(FolderSchedulerTest, EveryFolderIsListedOnceAndCommittedInScanOrder) {
  using analysis::FolderScheduler;
  std::mt19937 random(5);
  constexpr int kFolders = 3000;
  std::vector<std::vector<int>> children(kFolders);
  for (int folder = 1; folder < kFolders; ++folder) {
    // Mostly near the newest folders, so that the tree is deep as well as wide.
    const int parent = folder - 1 - static_cast<int>(random() % std::min(folder, 40));
    children[parent].push_back(folder);
  }
  std::vector<int> expected;
  for (std::vector<int> stack{0}; !stack.empty();) {
    const int folder = stack.back();
    stack.pop_back();
    expected.push_back(folder);
    stack.insert(stack.end(), children[folder].begin(), children[folder].end());
  }
  auto namesOf = [&](int folder, std::vector<std::string>& names,
                     std::vector<std::string_view>& views) {
    names.clear();
    views.clear();
    for (const int child : children[folder]) names.push_back(std::to_string(child));
    for (const std::string& name : names) views.push_back(name);
  };
  // The test's number of a folder, checked against its parent's.
  auto numberOf = [&](const FolderScheduler& scheduler, FolderScheduler::Folder node) {
    if (node == FolderScheduler::kRoot) return 0;
    const FolderScheduler::Link link = scheduler.LinkOf(node);
    const int folder = std::stoi(link.name);
    const int parent =
        link.parent == FolderScheduler::kRoot ? 0 : std::stoi(scheduler.LinkOf(link.parent).name);
    const auto& siblings = children[static_cast<std::size_t>(parent)];
    EXPECT_NE(std::find(siblings.begin(), siblings.end(), folder), siblings.end()) << folder;
    return folder;
  };

  const struct {
    std::size_t workers;
    std::size_t active;
    bool waits;
    std::size_t descriptors;
  } cases[] = {{0, 0, false, 0},    {1, 1, false, kFolders}, {2, 2, false, kFolders},
               {8, 8, false, 3},    {8, 1, true, kFolders},  {8, 0, true, 1},
               {2, 2, false, 0}};
  constexpr int kFirstDescriptor = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.active) +
                 " active, " + std::to_string(c.descriptors) + " descriptors");
    FolderScheduler scheduler(c.workers > 0 ? 8 : 0, 4096, c.workers, c.active, 2,
                              c.descriptors);
    // Per folder: 0 before its descriptor is handed in, 1 while someone
    // holds it, 2 once handed back.
    std::vector<std::atomic<int>> descriptor(kFolders);
    std::atomic<int> withoutParent{0};
    const auto claimed = [&](int folder, int parent) {
      if (parent < 0) {
        if (folder != 0) ++withoutParent;
        return;
      }
      const int parentFolder = parent - kFirstDescriptor;
      ASSERT_TRUE(parentFolder >= 0 && parentFolder < kFolders) << parent;
      const auto& siblings = children[static_cast<std::size_t>(parentFolder)];
      EXPECT_NE(std::find(siblings.begin(), siblings.end(), folder), siblings.end()) << folder;
      EXPECT_EQ(descriptor[static_cast<std::size_t>(parentFolder)].load(), 1) << parentFolder;
    };
    const auto handedBack = [&](int fd) {
      if (fd < 0) return;
      int held = 1;
      EXPECT_TRUE(descriptor[static_cast<std::size_t>(fd - kFirstDescriptor)]
                      .compare_exchange_strong(held, 2))
          << fd << " handed back twice or never handed in";
    };
    const auto filled = [&](const FolderScheduler::ToClose& close) {
      handedBack(close.own);
      handedBack(close.parent);
      handedBack(close.evicted);
    };
    const auto handIn = [&](int folder) {
      descriptor[static_cast<std::size_t>(folder)] = 1;
      return kFirstDescriptor + folder;
    };
    // Listings that wait ten times as long as they work, one after another,
    // call for every worker.
    std::atomic<std::uint64_t> clock{0};
    const std::uint64_t wall = c.waits ? 10000000 : 1000000;
    const auto cost = [&clock, wall] {
      return FolderScheduler::ListingCost{clock += wall, wall, 1000000};
    };
    std::vector<int> slotHolds(scheduler.Slots(), -1);
    std::vector<std::atomic<int>> listedBy(kFolders);
    std::vector<int> committed;
    {
      analysis::ListingWorkers workers(scheduler, c.workers, [&](std::size_t worker) {
        FolderScheduler::Claim claim;
        std::vector<std::string> names;
        std::vector<std::string_view> views;
        while (scheduler.WorkerClaim(worker, claim)) {
          const int folder = numberOf(scheduler, claim.folder);
          ASSERT_LT(folder, kFolders);
          EXPECT_EQ(claim.name, scheduler.LinkOf(claim.folder).name);
          claimed(folder, claim.parent);
          slotHolds[claim.slot] = folder;
          listedBy[static_cast<std::size_t>(folder)] += 1;
          namesOf(folder, names, views);
          filled(scheduler.WorkerFilled(worker, claim, 100, handIn(folder), {}, views, cost()));
        }
      });
      std::vector<std::string> names;
      std::vector<std::string_view> views;
      using Kind = FolderScheduler::OwnerStep::Kind;
      for (FolderScheduler::OwnerStep step; (step = scheduler.OwnerNext()).kind != Kind::kDone;) {
        if (step.kind == Kind::kHelp) {
          const int other = numberOf(scheduler, step.folder);
          claimed(other, step.parent);
          slotHolds[step.slot] = other;
          listedBy[static_cast<std::size_t>(other)] += 1;
          namesOf(other, names, views);
          filled(scheduler.WorkerFilled(scheduler.OwnerHelper(),
                                        {step.folder, step.slot, step.parent, step.name}, 100,
                                        handIn(other), {}, views, cost()));
          continue;
        }
        const int folder = numberOf(scheduler, step.folder);
        if (step.kind == Kind::kListYourself) {
          claimed(folder, step.parent);
          listedBy[static_cast<std::size_t>(folder)] += 100;
          namesOf(folder, names, views);
          filled(scheduler.OwnerFilled(step.folder, handIn(folder), {}, views, cost()));
        } else {
          ASSERT_LT(step.slot, slotHolds.size());
          ASSERT_EQ(slotHolds[step.slot], folder);
        }
        committed.push_back(folder);
        scheduler.OwnerDone(step.folder);
        workers.Grow();
      }
    }
    std::vector<int> held;
    scheduler.Shed(held);
    for (const int fd : held) handedBack(fd);
    for (int folder = 0; folder < kFolders; ++folder) {
      EXPECT_EQ(descriptor[static_cast<std::size_t>(folder)].load(), 2) << folder;
    }
    if (c.descriptors >= kFolders) {
      EXPECT_EQ(withoutParent.load(), 0);
    } else if (c.descriptors == 0) {
      EXPECT_EQ(withoutParent.load(), kFolders - 1);
    }
    EXPECT_EQ(committed, expected);
    int byWorkers = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
      EXPECT_TRUE(listedBy[folder] == 1 || listedBy[folder] == 100)
          << folder << " " << listedBy[folder];
      byWorkers += listedBy[folder] == 1 ? 1 : 0;
    }
    if (c.workers == 0) {
      EXPECT_EQ(byWorkers, 0);
    }
  }
}

// While a worker lists the folder the owner needs next, the owner lists the
// folders after it instead of sleeping, in the scan's order, and waits only
// when nothing is left to claim. Driven from one thread, step by step.
TEST(FolderSchedulerTest, OwnerListsAheadWhileAWorkerListsItsFolder) {
  using analysis::FolderScheduler;
  using Kind = FolderScheduler::OwnerStep::Kind;
  FolderScheduler scheduler(8, 4096, 1, 1, 1);
  FolderScheduler::Claim claim;
  const std::vector<std::string_view> none;

  FolderScheduler::OwnerStep step = scheduler.OwnerNext();
  ASSERT_EQ(step.kind, Kind::kListYourself);
  ASSERT_EQ(step.folder, FolderScheduler::kRoot);
  (void)scheduler.OwnerFilled(FolderScheduler::kRoot, -1, {}, {"a", "b", "c"}, {});
  const FolderScheduler::Folder a = scheduler.FirstSubfolder(FolderScheduler::kRoot);
  scheduler.OwnerDone(FolderScheduler::kRoot);

  // "c" comes first in the scan's order; a worker takes it.
  ASSERT_TRUE(scheduler.WorkerClaim(0, claim));
  EXPECT_EQ(claim.folder, a + 2);
  EXPECT_EQ(scheduler.LinkOf(claim.folder).name, "c");
  EXPECT_EQ(scheduler.LinkOf(claim.folder).parent, FolderScheduler::kRoot);
  const FolderScheduler::Claim workers = claim;

  std::vector<std::size_t> helpSlots;
  for (const char* expected : {"b", "a"}) {
    SCOPED_TRACE(expected);
    step = scheduler.OwnerNext();
    ASSERT_EQ(step.kind, Kind::kHelp);
    EXPECT_EQ(scheduler.LinkOf(step.folder).name, expected);
    EXPECT_NE(step.slot, workers.slot);
    helpSlots.push_back(step.slot);
    (void)scheduler.WorkerFilled(scheduler.OwnerHelper(), {step.folder, step.slot, -1, step.name},
                                 10, -1, {}, none, {});
  }

  (void)scheduler.WorkerFilled(0, workers, 10, -1, {}, none, {});
  const struct {
    FolderScheduler::Folder folder;
    std::size_t slot;
  } commits[] = {{a + 2, workers.slot}, {a + 1, helpSlots[0]}, {a, helpSlots[1]}};
  for (const auto& commit : commits) {
    step = scheduler.OwnerNext();
    EXPECT_EQ(step.kind, Kind::kListed);
    EXPECT_EQ(step.folder, commit.folder);
    EXPECT_EQ(step.slot, commit.slot);
    scheduler.OwnerDone(commit.folder);
  }
  EXPECT_EQ(scheduler.OwnerNext().kind, Kind::kDone);
}

// While the scheduler holds all the descriptors it may, the folder the
// owner lists itself is reached through the owner's own chain (parent -1)
// and its descriptor is not handed on; with room, it is opened below its
// held parent and handed on. The root holds two folders that hold nothing;
// no worker is active, so the owner lists everything, from one thread.
TEST(FolderSchedulerTest, OwnerKeepsToItsChainWhileTheHeldDescriptorsAreFull) {
  using analysis::FolderScheduler;
  using Kind = FolderScheduler::OwnerStep::Kind;
  constexpr int kRootFd = 1000;
  constexpr int kChildFd = 1001;
  const struct {
    std::size_t descriptors;
    // For the root, then each sub-folder in commit order.
    bool handOn[3];
    int parent[3];
  } cases[] = {
      {0, {false, false, false}, {-1, -1, -1}},
      {1, {true, false, false}, {-1, -1, -1}},
      {2, {true, true, true}, {-1, kRootFd, kRootFd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.descriptors) + " descriptors");
    FolderScheduler scheduler(8, 4096, 1, 0, 1, c.descriptors);
    const std::vector<std::string_view> subfolders{"a", "b"};
    const std::vector<std::string_view> none;
    bool rootClosed = false;
    for (int at = 0; at < 3; ++at) {
      SCOPED_TRACE(at);
      const FolderScheduler::OwnerStep step = scheduler.OwnerNext();
      ASSERT_EQ(step.kind, Kind::kListYourself);
      EXPECT_EQ(step.handOn, c.handOn[at]);
      EXPECT_EQ(step.parent, c.parent[at]);
      // As the scan does: a descriptor is handed in only where handOn says.
      const int fd = !step.handOn ? -1 : at == 0 ? kRootFd : kChildFd;
      const FolderScheduler::ToClose close =
          scheduler.OwnerFilled(step.folder, fd, {}, at == 0 ? subfolders : none, {});
      // A folder with nothing below it is not kept; the root is given back
      // with its last sub-folder, or at once when nothing may be held.
      if (at > 0) {
        EXPECT_EQ(close.own, fd);
      }
      rootClosed = rootClosed || close.parent == kRootFd || close.own == kRootFd;
      EXPECT_EQ(close.evicted, -1);
      scheduler.OwnerDone(step.folder);
    }
    EXPECT_EQ(scheduler.OwnerNext().kind, Kind::kDone);
    EXPECT_EQ(rootClosed, c.handOn[0]);
  }
}

// Workers join as listings wait: after every 16 listings (and 20 ms) the
// scheduler takes the median ratio of time to processor time, r, and lets
// as many work as keep the processors busy (processors × r listers, the
// owner one of them), no more than the processors the listers kept busy
// allow, at most twice as many at a time, and only when a whole lister more
// is wanted. Where each listing waited 8 times as long as it worked, four
// listings are judged, and four times as many may list. It stops for good when the workers that joined last kept no
// more busy and handed in no more listings a second.
TEST(FolderSchedulerTest, WorkersJoinAsListingsWait) {
  using analysis::FolderScheduler;
  // How far each listing ends after the one before, in its own times: 0
  // for a medium that answers as many requests at once as are asked (the
  // listers' listings end side by side, one per lister), else that figure,
  // however many listers ask.
  constexpr double kScales = 0;
  const struct {
    const char* what;
    std::size_t processors;
    std::size_t active;
    std::vector<double> ratios;
    double spacing;
    std::size_t expected;
    bool mayGrow;
    // Processor time of the first 16 listings, in times that of the rest:
    // the start of a run costs its first listings more.
    double startCost = 1.0;
    // How many listings are handed in; 0: all.
    std::size_t listings = 0;
  } cases[] = {
      {"answers from memory", 2, 1, {1.0}, 1.0, 1, true},
      {"two listers sharing two processors with a little waiting", 2, 1, {1.4}, 1.0, 1, true},
      {"a third lister is wanted, and gains nothing", 2, 1, {1.6}, 1.0, 2, false},
      {"a cold disk", 2, 1, {4.0}, kScales, 7, true},
      {"a cold disk that answers no faster for more requests", 2, 1, {4.0}, 1.0, 3, false},
      {"a slow share", 2, 1, {50.0}, kScales, 16, false},
      {"a slow share, judged after four listings, four times the listers",
       2,
       1,
       {50.0},
       kScales,
       7,
       true,
       1.0,
       4},
      {"a cold disk is not judged before sixteen listings", 2, 1, {4.0}, kScales, 1, true, 1.0,
       15},
      {"a slow share whose first listings pay for the run's start",
       2,
       1,
       {50.0},
       kScales,
       16,
       false,
       3.0},
      {"a cold disk that answers no faster, its first listings dearer",
       2,
       1,
       {4.0},
       1.0,
       3,
       false,
       3.0},
      {"one listing held up by chance",
       2,
       1,
       {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1000.0},
       kScales,
       1,
       true},
      {"one processor", 1, 0, {3.0}, kScales, 2, true},
      {"listings too quick for the clocks", 2, 1, {}, 1.0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FolderScheduler scheduler(4, 1 << 20, 16, c.active, c.processors);
    // A root with 95 folders, all listed by the owner, the ratios in turn,
    // each listing worth 2 ms of processor time (startCost times that at
    // first).
    std::vector<std::string> names;
    for (int each = 0; each < 95; ++each) names.push_back(std::to_string(each));
    const std::vector<std::string_view> subfolders(names.begin(), names.end());
    std::uint64_t clock = 1000000000;
    std::size_t listing = 0;
    for (FolderScheduler::OwnerStep step;
         (c.listings == 0 || listing < c.listings) &&
         (step = scheduler.OwnerNext()).kind != FolderScheduler::OwnerStep::Kind::kDone;
         ++listing) {
      ASSERT_EQ(step.kind, FolderScheduler::OwnerStep::Kind::kListYourself);
      const double ratio = c.ratios.empty() ? 0.0 : c.ratios[listing % c.ratios.size()];
      const auto wall = static_cast<std::uint64_t>(ratio * 2e6);
      const double spacing =
          c.spacing == kScales ? 1.0 / static_cast<double>(scheduler.Active() + 1) : c.spacing;
      clock += static_cast<std::uint64_t>(static_cast<double>(wall) * spacing);
      const double processor = ratio > 0 ? (listing < 16 ? c.startCost : 1.0) * 2e6 : 0.0;
      (void)scheduler.OwnerFilled(
          step.folder, -1, {},
          step.folder == FolderScheduler::kRoot ? subfolders : std::vector<std::string_view>{},
          {clock, wall, static_cast<std::uint64_t>(processor)});
      scheduler.OwnerDone(step.folder);
    }
    EXPECT_EQ(listing, c.listings > 0 ? c.listings : names.size() + 1);
    EXPECT_EQ(scheduler.Active(), c.expected);
    EXPECT_EQ(scheduler.MayGrow(), c.mayGrow);
  }
}

}  // namespace
