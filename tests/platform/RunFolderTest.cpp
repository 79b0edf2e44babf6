#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/RunFolder.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::RunFolder;
using testsupport::TempTree;

constexpr char kPrefix[] = ".run.";

QStringList Names(const std::string& folder) {
  QStringList names = QDir(QString::fromStdString(folder))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

std::unique_ptr<RunFolder> Make(const std::string& parent) {
  int error = 0;
  std::unique_ptr<RunFolder> folder = RunFolder::Make(parent, kPrefix, error);
  EXPECT_NE(folder, nullptr) << std::strerror(error);
  return folder;
}

// Made private to the user in the parent, it holds what its run puts in
// it (read through its own descriptor) and goes with all of it.
TEST(RunFolderTest, IsMadePrivateInItsParentAndRemovedWithWhatItHolds) {
  TempTree tree;
  tree.AddFile("keep", "other");
  const ::mode_t previous = ::umask(0077 | 0700);
  std::unique_ptr<RunFolder> folder = Make(tree.Root());
  ::umask(previous);
  ASSERT_NE(folder, nullptr);
  const std::string path = folder->Path();
  EXPECT_EQ(fs::path(path).parent_path().string(), tree.Root());
  EXPECT_TRUE(fs::path(path).filename().string().starts_with(kPrefix));
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  tree.AddFile(fs::path(path).filename().string() + "/answer", "42");
  tree.AddFolder(fs::path(path).filename().string() + "/empty");
  ASSERT_EQ(::symlink((tree.Root() + "/keep").c_str(), (path + "/link").c_str()), 0);
  EXPECT_TRUE(folder->Files().Exists("answer"));
  folder.reset();
  EXPECT_EQ(Names(tree.Root()), QStringList{"keep"});
  QFile keep(QString::fromStdString(tree.Path("keep")));
  ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
  EXPECT_EQ(keep.readAll(), QByteArray("other"));
}

// Moved away and replaced by another folder of the same name, it reads
// only what is in the folder it made, and removes only that.
TEST(RunFolderTest, AFolderPutInItsPlaceIsNeitherReadNorRemoved) {
  TempTree tree;
  std::unique_ptr<RunFolder> folder = Make(tree.Root());
  ASSERT_NE(folder, nullptr);
  const std::string path = folder->Path();
  ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
  tree.AddFile(fs::path(path).filename().string() + "/answer", "planted");
  EXPECT_FALSE(folder->Files().Exists("answer"));
  folder.reset();
  EXPECT_TRUE(fs::exists(path + "/answer"));
}

// Only the user's folders of runs that ended without removing them go:
// not a folder in use, not another name, not a file of the same name.
TEST(RunFolderTest, RemoveStaleTakesOnlyFoldersOfRunsThatDied) {
  TempTree tree;
  tree.AddFile(".run.file", "x");
  tree.AddFolder("other");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int error = 0;
    // Killed, as a run would be: no destructor runs.
    const std::unique_ptr<RunFolder> dead = RunFolder::Make(tree.Root(), kPrefix, error);
    ::_exit(dead != nullptr ? (::mkdir((dead->Path() + "/inner").c_str(), 0700) == 0 ? 0 : 2) : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::unique_ptr<RunFolder> alive = Make(tree.Root());
  ASSERT_NE(alive, nullptr);
  const QString aliveName = QString::fromStdString(fs::path(alive->Path()).filename().string());
  ASSERT_EQ(Names(tree.Root()).size(), 4);

  EXPECT_EQ(RunFolder::RemoveStale(tree.Root(), kPrefix), 1);
  QStringList expected{".run.file", aliveName, "other"};
  expected.sort();
  EXPECT_EQ(Names(tree.Root()), expected);
  EXPECT_EQ(RunFolder::RemoveStale(tree.Root(), kPrefix), 0);
}

// Two windows of the user start a run at the same moment: each clears the
// folders of dead runs, then makes its own. Neither takes the other's
// folder, not even the one just made and not yet held.
TEST(RunFolderTest, RunsStartingAtOnceNeverTakeEachOthersFolder) {
  TempTree tree;
  constexpr int kRounds = 1000;
  int failures[2] = {0, 0};
  int lastError[2] = {0, 0};
  const auto window = [&tree, &failures, &lastError](int w) {
    for (int round = 0; round < kRounds; ++round) {
      RunFolder::RemoveStale(tree.Root(), kPrefix);
      int error = 0;
      const std::unique_ptr<RunFolder> folder = RunFolder::Make(tree.Root(), kPrefix, error);
      if (folder == nullptr || !fs::is_directory(folder->Path())) {
        ++failures[w];
        lastError[w] = error;
      }
    }
  };
  std::thread other(window, 1);
  window(0);
  other.join();
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(failures[w], 0) << "window " << w << ": " << std::strerror(lastError[w]);
  }
  EXPECT_EQ(Names(tree.Root()), QStringList());
}

TEST(RunFolderTest, SaysWhyItCannotBeMade) {
  TempTree tree;
  int error = 0;
  EXPECT_EQ(RunFolder::Make(tree.Path("missing"), kPrefix, error), nullptr);
  EXPECT_EQ(error, ENOENT);
  tree.AddFile("file", "x");
  EXPECT_EQ(RunFolder::Make(tree.Path("file"), kPrefix, error), nullptr);
  EXPECT_EQ(error, ENOTDIR);
}

}  // namespace
