#include "analysis/AAI.h"

#include "EngineFixtures.h"
#include "platform/Errors.h"
#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace {

using enginetest::DriveTree;
using enginetest::FaultyFileSystem;
using enginetest::Faults;
using testsupport::RecordingView;
using testsupport::ScopedEnv;

QStringList Entries(const analysis::PathList& list) {
  QStringList entries;
  for (std::int64_t j = 1; j <= list.UpperBound(); ++j) entries.append(list.At(j));
  return entries;
}

class ScanFolderTest : public testing::Test {
 protected:
  testsupport::TempTree& Tree() { return drive_.Tree(); }
  void AddOnC(const std::string& relative) { Tree().AddFile("c/" + relative, "x"); }
  void FolderOnC(const std::string& relative) { Tree().AddFolder("c/" + relative); }
  FaultyFileSystem FileSystem(Faults faults = {}) {
    return FaultyFileSystem(drive_.CRoot(), std::move(faults));
  }

  DriveTree drive_;
  RecordingView view_;
};

TEST_F(ScanFolderTest, ListsFolderEntriesFirstThenSubFoldersLastListedFirst) {
  FolderOnC("A");
  AddOnC("ONE.TXT");
  FolderOnC("B");
  AddOnC("TWO.TXT");
  AddOnC("A/A1.TXT");
  AddOnC("B/B1.TXT");
  AddOnC("B/C/C1.TXT");
  FaultyFileSystem fs = FileSystem({.order = {{"", {"A", "ONE.TXT", "B", "TWO.TXT"}},
                                              {"B", {"B1.TXT", "C"}}}});

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);

  EXPECT_EQ(Entries(AAI::FoundFiles()),
            (QStringList{"C:\\ONE.TXT", "C:\\TWO.TXT", "C:\\B\\B1.TXT", "C:\\B\\C\\C1.TXT",
                         "C:\\A\\A1.TXT"}));
  EXPECT_EQ(Entries(AAI::FoundDirs()), (QStringList{"C:\\A", "C:\\B", "C:\\B\\C"}));
  // One listing per folder, and each file queried once while its folder is
  // open: the measuring asks nothing again.
  EXPECT_EQ(fs.Queries(), 5);
  EXPECT_EQ(fs.Listed().size(), 4u);
}

TEST_F(ScanFolderTest, ProcessesEventsOnceAfterEachFolderIsListed) {
  FolderOnC("A");
  FolderOnC("B/EMPTY");
  AddOnC("ROOT.TXT");
  AddOnC("A/A1.TXT");
  FaultyFileSystem fs = FileSystem({.order = {{"", {"A", "B", "ROOT.TXT"}}}});
  // At each yield, how many files and folders have been found.
  QStringList seen;
  view_.SetEventsHook([&](int) {
    seen.append(QStringLiteral("%1/%2").arg(AAI::FoundFiles().UpperBound()).arg(
        AAI::FoundDirs().UpperBound()));
    return true;
  });

  AAI::ScanFolder(QStringLiteral("C:"), true, true, fs, view_);

  // Root, then B (listed last), its empty folder EMPTY, then A.
  EXPECT_EQ(seen, (QStringList{"1/2", "1/3", "1/3", "2/3"}));
  EXPECT_EQ(view_.Calls(), QStringList(4, QStringLiteral("ProcessEvents")));
}

TEST_F(ScanFolderTest, PathWithoutTrailingBackslashGivesSingleSeparators) {
  AddOnC("F.TXT");
  AddOnC("D/G.TXT");
  FaultyFileSystem fs = FileSystem();
  AAI::ScanFolder(QStringLiteral("C:"), true, true, fs, view_);
  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\F.TXT", "C:\\D\\G.TXT"}));

  AAI::ScanFolder(QStringLiteral("C:\\D"), true, false, fs, view_);
  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\D\\G.TXT"}));
  AAI::ScanFolder(QStringLiteral("C:\\D\\"), true, false, fs, view_);
  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\D\\G.TXT"}));
}

TEST_F(ScanFolderTest, DotNamesAreSkippedWithEverythingBelowThem) {
  AddOnC(".profile");
  AddOnC(".cache/inside.txt");
  AddOnC("visible.txt");
  AddOnC("sub/.hidden");
  FaultyFileSystem fs = FileSystem();

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);

  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\visible.txt"}));
  EXPECT_EQ(Entries(AAI::FoundDirs()), (QStringList{"C:\\sub"}));
  for (const std::string& folder : fs.Listed()) {
    EXPECT_EQ(folder.find(".cache"), std::string::npos) << folder;
  }
}

TEST_F(ScanFolderTest, ResetStartsBothListsAfreshWhileAppendKeepsThem) {
  AddOnC("x/one.txt");
  AddOnC("y/two.txt");
  FaultyFileSystem fs = FileSystem();

  AAI::ScanFolder(QStringLiteral("C:\\x"), true, false, fs, view_);
  AAI::ScanFolder(QStringLiteral("C:\\y"), false, false, fs, view_);
  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\x\\one.txt", "C:\\y\\two.txt"}));

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);
  EXPECT_EQ(AAI::FoundFiles().UpperBound(), 2);
  EXPECT_EQ(AAI::FoundDirs().UpperBound(), 2);
  EXPECT_EQ(AAI::FoundFiles().At(0), QString());
}

TEST_F(ScanFolderTest, DriveWithoutFilesLeavesUpperBoundZero) {
  FolderOnC("empty");
  AddOnC(".only-hidden");
  FaultyFileSystem fs = FileSystem();
  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);
  EXPECT_EQ(AAI::FoundFiles().UpperBound(), 0);
  EXPECT_EQ(Entries(AAI::FoundDirs()), (QStringList{"C:\\empty"}));
}

TEST_F(ScanFolderTest, EntriesOfUnknownKindAreQueriedInListingOrder) {
  FolderOnC("dir");
  AddOnC("a.txt");
  AddOnC("b.txt");
  AddOnC("dir/inner.txt");
  FaultyFileSystem fs =
      FileSystem({.unknown = {"a.txt", "dir"}, .order = {{"", {"a.txt", "dir", "b.txt"}}}});

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);

  EXPECT_EQ(Entries(AAI::FoundFiles()),
            (QStringList{"C:\\a.txt", "C:\\b.txt", "C:\\dir\\inner.txt"}));
  EXPECT_EQ(Entries(AAI::FoundDirs()), (QStringList{"C:\\dir"}));
  // The folder of unknown kind once, each file once: its kind and its
  // length come from the same query.
  EXPECT_EQ(fs.Queries(), 4);
}

TEST_F(ScanFolderTest, RefusedEntryInTheRootIsSkipped) {
  AddOnC("first.txt");
  AddOnC("secret");
  AddOnC("last.txt");
  FaultyFileSystem fs = FileSystem({.unknown = {"secret"},
                                    .refused = {"secret"},
                                    .order = {{"", {"first.txt", "secret", "last.txt"}}}});

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);

  EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\first.txt", "C:\\last.txt"}));
}

// An entry whose query is refused is in no list and no count, whether the
// listing told its kind (a file in a folder that may be listed but not
// entered) or the query had to: it is noted as left out instead.
TEST_F(ScanFolderTest, RefusedEntryBelowTheRootIsLeftOutAndCounted) {
  for (const bool kindKnown : {false, true}) {
    SCOPED_TRACE(kindKnown ? "kind listed" : "kind queried");
    AddOnC("top.txt");
    AddOnC("sub/before.txt");
    AddOnC("sub/secret");
    AddOnC("sub/after.txt");
    FaultyFileSystem fs =
        FileSystem({.unknown = kindKnown ? std::set<std::string>{} : std::set<std::string>{"secret"},
                    .refused = {"secret"},
                    .order = {{"sub", {"before.txt", "secret", "after.txt"}}}});
    analysis::LeftOut leftOut;

    AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_, &leftOut);

    EXPECT_EQ(Entries(AAI::FoundFiles()),
              (QStringList{"C:\\top.txt", "C:\\sub\\before.txt", "C:\\sub\\after.txt"}));
    EXPECT_EQ(leftOut.UnreadableFolders(), 0);
    EXPECT_EQ(leftOut.OtherEntries(), 1);
    ASSERT_EQ(leftOut.First().size(), 1u);
    EXPECT_EQ(leftOut.First()[0].hostPath, drive_.OnC("sub/secret"));
    EXPECT_EQ(leftOut.First()[0].error, EACCES);
  }
}

TEST_F(ScanFolderTest, UnreadableFolderIsLeftOutWithAllBelowIt) {
  AddOnC("top.txt");
  AddOnC("a/b.txt");
  AddOnC("a/locked/inside.txt");
  AddOnC("a/locked/deeper/more.txt");
  AddOnC("z/last.txt");
  FaultyFileSystem fs = FileSystem({.unlistable = {"locked"}});
  analysis::LeftOut leftOut;

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_, &leftOut);

  QStringList files = Entries(AAI::FoundFiles());
  files.sort();
  EXPECT_EQ(files, (QStringList{"C:\\a\\b.txt", "C:\\top.txt", "C:\\z\\last.txt"}));
  EXPECT_EQ(leftOut.UnreadableFolders(), 1);
  EXPECT_EQ(leftOut.OtherEntries(), 0);
  ASSERT_EQ(leftOut.First().size(), 1u);
  EXPECT_EQ(leftOut.First()[0].hostPath, drive_.OnC("a/locked"));
  EXPECT_EQ(fs.OpenNow(), 0u);
}

TEST_F(ScanFolderTest, UnreadableRootEndsTheScanNamingItsHostPath) {
  FaultyFileSystem fs = FileSystem();
  ScopedEnv map(platform::kDriveMapVariable,
                QByteArray("C=") + drive_.OnC("gone").c_str());
  try {
    AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);
    FAIL() << "a root that cannot be opened must end the scan";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Number(), platform::kPathNotFound);
    EXPECT_TRUE(error.Description().contains(QString::fromStdString(drive_.OnC("gone"))))
        << error.Description().toStdString();
    EXPECT_TRUE(error.Description().contains(QStringLiteral("nicht mehr vorhanden")));
  }
}

// A pending folder changes between its parent's listing and its own: the
// scan leaves it out, never follows a link put in its place, and goes on.
TEST_F(ScanFolderTest, FolderChangedBeforeItIsListedIsLeftOut) {
  // The change comes at the first yield; a worker may have listed the
  // folder before it, so the scan runs on one thread here.
  ScopedEnv oneThread(analysis::kThreadsVariable, "1");
  const struct {
    const char* change;
    int error;
  } cases[] = {{"removed", ENOENT}, {"file", ENOTDIR}, {"link", ENOTDIR}, {"fifo", ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    DriveTree drive;
    drive.Tree().AddFile("c/keep/k.txt", "x");
    drive.Tree().AddFile("c/moving/m.txt", "x");
    drive.Tree().AddFile("outside/big.txt", QByteArray(5000, 'o'));
    RecordingView view;
    const std::string change = c.change;
    const std::string moving = drive.OnC("moving");
    view.SetEventsHook([&](int call) {
      if (call != 1) return true;
      std::filesystem::remove_all(moving);
      if (change == "file") drive.Tree().AddFile("c/moving", "now a file");
      if (change == "link") drive.Tree().AddSymlink("c/moving", drive.Tree().Path("outside"));
      if (change == "fifo") ::mkfifo(moving.c_str(), 0600);
      return true;
    });
    FaultyFileSystem fs(drive.CRoot(), {.order = {{"", {"moving", "keep"}}}});
    analysis::LeftOut leftOut;

    AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view, &leftOut);

    EXPECT_EQ(Entries(AAI::FoundFiles()), (QStringList{"C:\\keep\\k.txt"}));
    EXPECT_EQ(leftOut.OtherEntries(), 1);
    ASSERT_EQ(leftOut.First().size(), 1u);
    EXPECT_EQ(leftOut.First()[0].hostPath, moving);
    EXPECT_EQ(leftOut.First()[0].error, c.error);
    EXPECT_EQ(fs.OpenNow(), 0u);
  }
}

TEST_F(ScanFolderTest, TreeFarDeeperThanPathMaxIsScannedWithFewDescriptors) {
  // 3,000 levels: paths of 9,000 bytes, and more descriptors than the usual
  // limit of 1,024 if each level kept its folder open.
  Tree().AddDeepChain("c/deep", 3000, "dd", 1);
  AddOnC("top.txt");
  FaultyFileSystem fs = FileSystem();
  analysis::LeftOut leftOut;
  // One worker, fixed: left to grow on a busy machine, workers would join
  // with chains of their own.
  ScopedEnv twoThreads(analysis::kThreadsVariable, "2");

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_, &leftOut);

  EXPECT_EQ(AAI::FoundFiles().UpperBound(), 3001);
  EXPECT_EQ(AAI::FoundDirs().UpperBound(), 3001);
  EXPECT_TRUE(leftOut.Empty());
  // A few dozen for the committing thread's chain, as many for the worker's.
  EXPECT_LT(fs.OpenMost(), 128u);
  EXPECT_EQ(fs.OpenNow(), 0u);
}

TEST_F(ScanFolderTest, LinksAreListedAsFilesAndNeverFollowed) {
  AddOnC("real/data.txt");
  Tree().AddSymlink("c/link", drive_.OnC("real"));
  Tree().AddSymlink("c/loop", drive_.CRoot());
  FaultyFileSystem fs = FileSystem();

  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_);

  QStringList files = Entries(AAI::FoundFiles());
  files.sort();
  EXPECT_EQ(files, (QStringList{"C:\\link", "C:\\loop", "C:\\real\\data.txt"}));
  EXPECT_EQ(Entries(AAI::FoundDirs()), (QStringList{"C:\\real"}));
}

TEST_F(ScanFolderTest, ClosedWindowEndsTheScanAtItsNextYield) {
  // On one thread, so that nothing is listed ahead of the yield.
  ScopedEnv oneThread(analysis::kThreadsVariable, "1");
  AddOnC("a/1.txt");
  AddOnC("b/2.txt");
  FaultyFileSystem fs = FileSystem();
  view_.SetEventsHook([](int) { return false; });

  EXPECT_THROW(AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fs, view_),
               analysis::RunCancelled);
  EXPECT_EQ(fs.Listed().size(), 1u);
}

}  // namespace
