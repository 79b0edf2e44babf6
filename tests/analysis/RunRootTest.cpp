#include "analysis/RunRoot.h"

#include "RunAnalysisFixture.h"
#include "analysis/AAI.h"
#include "analysis/ScanOptions.h"
#include "analysis/Measure.h"
#include "shared/QZSAMMLUNG2DIVFU.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// A run opens the drive's root once and reaches everything through it: a
// tree put in the root's place, or in the place of a folder inside it,
// mid-run is never mixed into the numbers without a word.
namespace {

using enginetest::Faults;
using enginetest::FaultyFileSystem;
using enginetest::RunAnalysisTest;
using testsupport::RecordingView;
using testsupport::ScopedEnv;

// Everything a run shows.
struct Outcome {
  QString report;
  QString status;
  QStringList files;
  QStringList messages;
  float slackBytes = 0;
  bool operator==(const Outcome&) const = default;
};

QStringList Entries(const analysis::PathList& list) {
  QStringList entries;
  for (std::int64_t i = 1; i <= list.UpperBound(); ++i) entries.append(list.At(i));
  return entries;
}

class RunRootTest : public RunAnalysisTest {
 protected:
  Outcome RunWith(const char* threads, Faults faults, std::size_t* openMost = nullptr,
                  std::size_t* opens = nullptr, std::size_t* stamps = nullptr) {
    ScopedEnv env(analysis::kThreadsVariable, threads);
    RecordingView view;
    messages_.clear();
    FaultyFileSystem fs(drive_.CRoot(), std::move(faults));
    session_.Run(view, fs, settings_);
    EXPECT_EQ(fs.OpenNow(), 0u);
    if (openMost != nullptr) *openMost = fs.OpenMost();
    if (opens != nullptr) *opens = fs.OpensByName();
    if (stamps != nullptr) *stamps = fs.Stamps();
    return {view.Report(), view.Status(), Entries(AAI::FoundFiles()), messages_,
            session_.LastSlackBytes()};
  }
  void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(drive_.Tree().Path(from).c_str(), drive_.Tree().Path(to).c_str()), 0)
        << from << " -> " << to;
  }
};

TEST_F(RunRootTest, RootExchangedBetweenThePartsOfARunGivesTheFirstTreeWhole) {
  // A second tree with the same names and other lengths, ready to be put
  // in the drive's place.
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "/f" + std::to_string(i);
    drive_.Tree().AddSparseFile("c/a" + std::to_string(i % 7) + name, i * 37 % 5000);
    drive_.Tree().AddSparseFile("other/a" + std::to_string(i % 7) + name, 900000 + i);
  }
  const Outcome whole = RunWith("1", {});
  ASSERT_EQ(whole.files.size(), 1500);
  ASSERT_TRUE(whole.messages.isEmpty());

  // The parts of a run take their descriptors one after another: the scan,
  // its worker, the measuring and its worker. The exchange comes before
  // each of them in turn.
  for (const char* threads : {"1", "2"}) {
    for (int at = 0; at < 4; ++at) {
      SCOPED_TRACE(std::string(threads) + " threads, before part " + std::to_string(at));
      bool exchanged = false;
      Faults faults;
      faults.beforeDuplicate = [&](int duplicate) {
        if (duplicate != at) return;
        Rename("c", "c.first");
        Rename("other", "c");
        exchanged = true;
      };
      const Outcome outcome = RunWith(threads, faults);
      if (exchanged) {
        Rename("c", "other");
        Rename("c.first", "c");
      }
      EXPECT_EQ(outcome, whole) << outcome.report.toStdString();
    }
  }
}

// A folder inside the drive renamed away and another put in its place while
// the scan climbs back out of a deep chain below it: what the run reaches
// through the new folder is left out and named, never counted.
TEST_F(RunRootTest, FolderReplacedBetweenListingAndReopenIsLeftOutAndNamed) {
  constexpr int kDepth = 40;
  drive_.Tree().AddSparseFile("c/outside.bin", 5000);
  auto buildChain = [&](const std::string& top, const std::string& name, int length) {
    std::string folder = top;
    for (int level = 0; level < kDepth; ++level) {
      folder += "/d";
      drive_.Tree().AddSparseFile(folder + "/" + name, length);
      drive_.Tree().AddSparseFile(folder + "/s/" + name, length);
    }
  };
  buildChain("c/x", "file", 1000);
  // The other tree waits outside the drive, complete, and trades places
  // with the first in one step: workers keep opening folders while the
  // swap happens, and a half-built tree would leave them folders that are
  // merely missing.
  buildChain("spare/x", "fresh", 777777);
  const auto exchange = [&] {
    const std::string here = drive_.Tree().Path("c/x");
    const std::string there = drive_.Tree().Path("spare/x");
    if (renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, there.c_str(), RENAME_EXCHANGE) == 0) return;
    // A file system that cannot exchange: two renames, with a short gap.
    ASSERT_EQ(errno, EINVAL);
    Rename("c/x", "x.swap");
    Rename("spare/x", "c/x");
    Rename("x.swap", "spare/x");
  };
  for (const char* threads : {"1", "2", "9"}) {
    SCOPED_TRACE(threads);
    // Workers open folders too: the first opener of a side folder swaps.
    std::atomic<int> sides = 0;
    Faults faults;
    // Each level lists its side folder first, so the scan goes down the
    // chain first and enters the side folders on its way back up.
    faults.order = {{"d", {"s", "file", "d"}}};
    faults.beforeOpen = [&](std::string_view name) {
      if (name != "s" || ++sides != 1) return;
      exchange();
    };
    const Outcome outcome = RunWith(threads, faults);

    for (const QString& file : outcome.files) {
      EXPECT_FALSE(file.endsWith(QStringLiteral("fresh"))) << file.toStdString();
    }
    if (outcome.messages.isEmpty() && std::string_view(threads) != "1") {
      // A lister that still held the old chain open below the swap reached
      // every side folder through it: the old tree, whole and unmixed.
      EXPECT_EQ(outcome.files.size(), 1 + 2 * kDepth);
      EXPECT_EQ(outcome.status, QStringLiteral("Analyse abgeschlossen"));
    } else {
      ASSERT_EQ(outcome.messages.size(), 1);
      EXPECT_TRUE(outcome.messages[0].contains(
          QStringLiteral("während der Analyse durch einen anderen Ordner ersetzt")))
          << outcome.messages[0].toStdString();
      EXPECT_TRUE(outcome.status.startsWith(QStringLiteral("Analyse abgeschlossen – ")))
          << outcome.status.toStdString();
    }
    // Each file counts as the scan queried it while its folder was open:
    // the file beside the chain and the old chain's files listed before the
    // swap, nothing of the new tree.
    const double net = 5000 + 1000.0 * static_cast<double>(outcome.files.size() - 1);
    EXPECT_TRUE(outcome.report.contains(QStringLiteral("netto: ") +
                                        QZSAMMLUNG2DIVFU::FormatSize(net) + QStringLiteral("\r\n")))
        << outcome.report.toStdString();

    if (sides > 0) exchange();
  }
}

// Under a low limit of descriptors, every file of a deep tree with side
// folders is still found and measured: the run shares out what it may
// hold, and when the system refuses more than it was told, the chains give
// back theirs, the folders kept open for their sub-folders are closed, and
// each tries again.
TEST_F(RunRootTest, FewDescriptorsLeaveNothingOut) {
  constexpr int kDepth = 150;
  std::string folder = "c";
  for (int level = 0; level < kDepth; ++level) {
    folder += "/d";
    drive_.Tree().AddSparseFile(folder + "/file", level * 11);
    drive_.Tree().AddSparseFile(folder + "/s/side", level * 13);
  }
  const Faults order{.order = {{"d", {"s", "file", "d"}}}};
  const Outcome unlimited = RunWith("1", order);
  ASSERT_EQ(unlimited.files.size(), 2 * kDepth);
  ASSERT_TRUE(unlimited.messages.isEmpty());

  const struct {
    const char* threads;
    bool limitUnknown;
  } cases[] = {{"1", false}, {"2", false}, {"1", true}, {"2", true}};
  constexpr std::size_t kLimit = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.threads) + (c.limitUnknown ? " unknown limit" : " known limit"));
    Faults faults = order;
    faults.descriptorLimit = kLimit;
    faults.limitUnknown = c.limitUnknown;
    std::size_t openMost = 0;
    EXPECT_EQ(RunWith(c.threads, faults, &openMost), unlimited);
    EXPECT_LE(openMost, kLimit);
  }
}

// Workers open each folder right below its parent's descriptor, which the
// run keeps while a sub-folder of it is still to be listed: whatever the
// threads, a tree takes as many opens as on one thread, and every kept
// descriptor is closed by the end (RunWith checks none is left open).
TEST_F(RunRootTest, WorkersOpenEachFolderOnceAsOneThreadDoes) {
  for (int top = 0; top < 12; ++top) {
    for (int middle = 0; middle < 8; ++middle) {
      for (int leaf = 0; leaf < 3; ++leaf) {
        drive_.Tree().AddSparseFile("c/t" + std::to_string(top) + "/m" + std::to_string(middle) +
                                        "/l" + std::to_string(leaf) + "/file",
                                    top * 100 + middle * 10 + leaf);
      }
    }
  }
  std::size_t oneThread = 0;
  const Outcome alone = RunWith("1", {}, nullptr, &oneThread);
  ASSERT_EQ(alone.files.size(), 12 * 8 * 3);
  for (const char* threads : {"2", "9", "17"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    std::size_t opens = 0;
    std::size_t stamps = 0;
    EXPECT_EQ(RunWith(threads, {}, nullptr, &opens, &stamps), alone);
    EXPECT_LE(opens, oneThread + oneThread / 50);
    // A folder opened below its parent is asked which it is only when a
    // way down may pass through it again: the 108 that hold sub-folders,
    // not the 288 that hold files alone.
    EXPECT_LT(stamps, std::size_t{12 * 8 * 3});
  }
}

// A tree far deeper than a chain's descriptors hold, with a side folder at
// every level, so that listers that list ahead jump between branches: the
// workers would reopen the way down from the nearest open ancestor for
// almost every folder, thousands of opens each. The run notices and goes on
// alone: whatever the threads and the descriptors, it opens about as many
// folders as one thread does, and finds the same.
TEST_F(RunRootTest, DeepBushyTreeCostsWorkersNoEndlessReopening) {
  constexpr int kDepth = 1500;
  std::string folder = "c";
  for (int level = 0; level < kDepth; ++level) {
    folder += "/d";
    drive_.Tree().AddSparseFile(folder + "/s/side", level);
  }
  const Faults order{.order = {{"d", {"s", "d"}}}};
  std::size_t oneThread = 0;
  const Outcome alone = RunWith("1", order, nullptr, &oneThread);
  ASSERT_EQ(alone.files.size(), kDepth);

  // Listers give up once their opens outrun four for each listing by more
  // than a grace of 1024, which bounds the whole run's opens too. (How
  // close to one thread's opens a run comes depends on how far ahead its
  // workers happen to list: no bound for a test.)
  const struct {
    const char* threads;
    std::size_t descriptorLimit;
  } cases[] = {{"2", 40}, {"16", 40}, {"16", 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.threads) + " threads, at most " +
                 std::to_string(c.descriptorLimit) + " descriptors");
    Faults faults = order;
    faults.descriptorLimit = c.descriptorLimit;
    std::size_t opens = 0;
    EXPECT_EQ(RunWith(c.threads, faults, nullptr, &opens), alone);
    EXPECT_LE(opens, 4 * oneThread + 1024) << "one thread: " << oneThread;
  }
}

// The same with the system's own limit: a tree 20,000 folders deep, scanned
// and measured with both threads in a child process under `ulimit -n 64`.
TEST(RunRootLimitTest, DeepTreeUnderALowDescriptorLimitGivesEveryFile) {
  constexpr int kDepth = 20000;
  testsupport::TempTree tree{testsupport::TempTree::InMemory{}};
  tree.AddDeepChain("", kDepth, "d", 3);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    std::int64_t counts[3] = {-1, -1, -1};
    if (testsupport::LimitDescriptors(64)) {
      platform::PosixFileSystem fileSystem;
      const analysis::RunRoot root(fileSystem, tree.Root());
      analysis::PathList files;
      analysis::PathList dirs;
      analysis::LeftOut leftOut;
      analysis::ScanOptions options;
      options.threads = 2;
      AAI::ScanTree(root, QStringLiteral("C:\\"), true, options, fileSystem, files, dirs, leftOut,
                    [] { return true; });
      std::int64_t measured = 0;
      analysis::MeasureFiles(files, leftOut,
                             [&](std::int64_t, const platform::EntryStatus* status) {
                               measured += status != nullptr && status->length == 3 ? 1 : 0;
                               return true;
                             });
      counts[0] = files.UpperBound();
      counts[1] = measured;
      counts[2] = leftOut.OtherEntries() + leftOut.UnreadableFolders();
    }
    const bool written = ::write(pipe[1], counts, sizeof counts) == sizeof counts;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  std::int64_t counts[3] = {};
  const bool read = ::read(pipe[0], counts, sizeof counts) == sizeof counts;
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(counts[0], kDepth);
  EXPECT_EQ(counts[1], kDepth);
  EXPECT_EQ(counts[2], 0);
}

// A volume mounted over a folder of the tree mid-run is left out as any
// other volume's mount point, but named, unlike one mounted before the run:
// what the folder held is missing from the numbers.
TEST_F(RunRootTest, AVolumeMountedOverAFolderMidRunIsLeftOutAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  AddOnC("early/f", "1");
  AddOnC("late/f", "22");
  AddOnC("pre/f", "333");
  testsupport::ScopedMount pre(testsupport::ScopedMount::Tmpfs(drive_.OnC("pre"), "16k"),
                               drive_.OnC("pre"));
  if (!pre.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::unique_ptr<testsupport::ScopedMount> late;
  Faults faults;
  faults.beforeOpen = [&](std::string_view name) {
    if (name == "late" && late == nullptr) {
      late = std::make_unique<testsupport::ScopedMount>(
          testsupport::ScopedMount::Tmpfs(drive_.OnC("late"), "16k"), drive_.OnC("late"));
    }
  };
  const ScopedEnv oneThread(analysis::kThreadsVariable, "1");
  Run(std::move(faults));

  ASSERT_TRUE(late != nullptr && late->Mounted());
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen \u2013 1 Eintrag ausgelassen"));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(
      QStringLiteral("late: während der Analyse wurde hier ein anderer Datenträger eingehängt")))
      << messages_[0].toStdString();
  EXPECT_FALSE(messages_[0].contains(QStringLiteral("pre"))) << messages_[0].toStdString();
  EXPECT_EQ(Entries(AAI::FoundFiles()).size(), 1);
}

}  // namespace
