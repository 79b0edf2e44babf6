/*
 * Tests the path-based PosixFileSystem. ListFolder reports names with their entry kinds,
 * QueryEntry reports attributes, lengths and identity for one entry of a folder, and QueryPath
 * does the same for a whole path. Failures surface as RuntimeError numbers, read back through
 * ErrorNumberOf. The nested-tree tests check that folders kept open across calls follow removal
 * and re-creation on disk, that deep trees work, and that descriptors stay few and are all closed.
 * A forked child without root's privileges checks refused access.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::EntryStatus;
using platform::PosixFileSystem;
using platform::RuntimeError;
using testsupport::ScopedEnv;
using testsupport::TempTree;

// Returns the number of a RuntimeError thrown by action, or 0 when action completes; exceptions of
// other types propagate.
int ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.Number();
  }
  return 0;
}

class FileSystemTest : public testing::Test {
 protected:
  // tree_ is declared before env_, so it is built first and its root exists when the drive map
  // variable is set from it. Reordering the fields would read an unbuilt tree.
  FileSystemTest() : env_(platform::kDriveMapVariable, QByteArray("C=") + tree_.Root().c_str()) {}

  std::map<std::string, EntryKind> List(const std::string& relative) {
    std::map<std::string, EntryKind> entries;
    files_.ListFolder(tree_.Path(relative), [&](std::string_view name, EntryKind kind) {
      // Fails on any name reported twice, which the map alone would silently hide.
      EXPECT_TRUE(entries.emplace(std::string(name), kind).second) << "listed twice: " << name;
    });
    return entries;
  }

  TempTree tree_;
  ScopedEnv env_;
  PosixFileSystem files_;
};

TEST_F(FileSystemTest, ListsKindsWithoutFollowingLinks) {
  tree_.AddFile("file.txt", "abc");
  tree_.AddFile(".hidden");
  tree_.AddFolder("folder/inner");
  tree_.AddSymlink("to-folder", "folder");
  tree_.AddSymlink("loop-a", "loop-b");
  tree_.AddSymlink("loop-b", "loop-a");
  tree_.AddSymlink("dangling", "nowhere");
  tree_.AddSymlink("folder/up", "..");

  // Every symlink, whether to a folder, in a loop or dangling, is listed as a file, so a walk
  // never descends through links.
  const std::map<std::string, EntryKind> expected = {
      {"file.txt", EntryKind::kFile}, {".hidden", EntryKind::kFile},
      {"folder", EntryKind::kFolder}, {"to-folder", EntryKind::kFile},
      {"loop-a", EntryKind::kFile},   {"loop-b", EntryKind::kFile},
      {"dangling", EntryKind::kFile},
  };
  EXPECT_EQ(List(""), expected);
  // The link up to the parent also counts as a file, which keeps a walk from cycling.
  EXPECT_EQ(List("folder"), (std::map<std::string, EntryKind>{{"inner", EntryKind::kFolder},
                                                              {"up", EntryKind::kFile}}));
  EXPECT_TRUE(List("folder/inner").empty());
}

TEST_F(FileSystemTest, ListsAFolderTooLargeForOneReadEntirely) {
  // Long names, so that the records take several reads of the folder.
  std::map<std::string, EntryKind> expected;
  // There are 3000 names of 67 to 70 bytes. Every hundredth is a folder, giving 30 folders and
  // 2970 files.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "entry-" + std::to_string(i) + std::string(60, 'x');
    if (i % 100 == 0) {
      tree_.AddFolder(name);
      expected.emplace(name, EntryKind::kFolder);
    } else {
      tree_.AddFile(name);
      expected.emplace(name, EntryKind::kFile);
    }
  }
  EXPECT_EQ(List(""), expected);
}

TEST_F(FileSystemTest, QueryReportsAttributesLengthsAndIdentity) {
  tree_.AddFile("plain.txt", "12345");
  tree_.AddFile(".profile", "x");
  tree_.AddFile("locked.txt", "xy");
  tree_.AddFolder("folder");
  tree_.AddFolder(".cache");
  tree_.AddFolder("fixed");
  tree_.AddSymlink("link", "folder");
  tree_.AddSymlink("loop", "loop");
  tree_.AddSparseFile("big.bin", std::int64_t{5} << 30);
  tree_.AddHardLink("twin.txt", "plain.txt");
  fs::permissions(tree_.Path("locked.txt"), fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(tree_.Path("fixed"), fs::perms::owner_read | fs::perms::owner_exec);

  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::int64_t length;
  };
  // Traced from the table: a leading dot turns 32 into 34 and 16 into 18, and removing write
  // permission turns them into 33 and 17. Links are not followed, so link has length 6 and loop 4,
  // the lengths of their target texts. The 5 GiB file needs the 64-bit length.
  const Case cases[] = {
      {"plain.txt", 32, 5}, {".profile", 34, 1}, {"locked.txt", 33, 2},
      {"folder", 16, 0},    {".cache", 18, 0},   {"fixed", 17, 0},
      {"link", 32, 6},      {"loop", 32, 4},     {"big.bin", 32, std::int64_t{5} << 30},
  };
  for (const Case& c : cases) {
    const EntryStatus status = files_.QueryEntry(tree_.Root(), c.name);
    EXPECT_EQ(status.attributes, c.attributes) << c.name;
    EXPECT_EQ(status.length, c.length) << c.name;
  }

  const EntryStatus plain = files_.QueryEntry(tree_.Root(), "plain.txt");
  const EntryStatus twin = files_.QueryEntry(tree_.Root(), "twin.txt");
  // A hard link shares device and inode with its original and raises the link count to 2, while a
  // different file has its own inode.
  EXPECT_EQ(plain.device, twin.device);
  EXPECT_EQ(plain.inode, twin.inode);
  EXPECT_EQ(twin.linkCount, 2u);
  EXPECT_NE(files_.QueryEntry(tree_.Root(), ".profile").inode, plain.inode);

  // QueryPath takes one full path rather than a folder and a name, and gives the same attributes
  // and length.
  const EntryStatus byPath = platform::QueryPath(tree_.Path("locked.txt"));
  EXPECT_EQ(byPath.attributes, 33u);
  EXPECT_EQ(byPath.length, 2);
}

TEST_F(FileSystemTest, QueryFollowsTheFolderAsItChanges) {
  tree_.AddFile("a/same.txt", "1");
  tree_.AddFile("b/same.txt", "22");
  // Alternating from a to b and back checks that a query does not keep answering from the previous
  // folder.
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "same.txt").length, 1);
  EXPECT_EQ(files_.QueryEntry(tree_.Path("b"), "same.txt").length, 2);
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "same.txt").length, 1);

  // A folder removed and made anew under the same path is the new one.
  fs::remove_all(tree_.Path("a"));
  tree_.AddFile("a/other.txt", "333");
  // After removal and re-creation, other.txt in the new folder is found, so nothing held on the
  // removed a is reused. Once a is gone for good, the folder is missing, 76.
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "other.txt").length, 3);
  fs::remove_all(tree_.Path("a"));
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a"), "other.txt"); }), 76);
}

// A tree of nested folders, each holding a file "here.txt" whose length is
// the folder's number, so that a query that reaches the wrong folder shows.
class NestedTreeTest : public FileSystemTest {
 protected:
  // Folders are numbered from 1 in the order added, and each here.txt is that many bytes long.
  void Add(const std::string& folder) {
    folders_.push_back(folder);
    tree_.AddFile(folder + "/here.txt", QByteArray(static_cast<int>(folders_.size()), 'x'));
  }
  std::int64_t Number(const std::string& folder) const {
    // For a folder never added, find returns end, and the result is one past the last number.
    return std::find(folders_.begin(), folders_.end(), folder) - folders_.begin() + 1;
  }
  // Lists `folder` and queries its file and every sub-folder it lists.
  void Visit(const std::string& folder) {
    SCOPED_TRACE(folder);
    std::vector<std::string> subFolders;
    bool fileSeen = false;
    files_.ListFolder(tree_.Path(folder), [&](std::string_view name, EntryKind kind) {
      if (kind == EntryKind::kFolder) subFolders.emplace_back(name);
      fileSeen = fileSeen || (kind == EntryKind::kFile && name == "here.txt");
    });
    EXPECT_TRUE(fileSeen);
    EXPECT_EQ(files_.QueryEntry(tree_.Path(folder), "here.txt").length, Number(folder));
    for (const std::string& sub : subFolders) {
      // Each listed sub-folder must query as a folder, 16 as in the attribute table.
      EXPECT_EQ(files_.QueryEntry(tree_.Path(folder), sub).attributes, 16u) << sub;
    }
  }
  void Measure(const std::string& folder) {
    EXPECT_EQ(files_.QueryEntry(tree_.Path(folder), "here.txt").length, Number(folder)) << folder;
  }

  std::vector<std::string> folders_;
};

TEST_F(NestedTreeTest, ListsAndQueriesInScanOrderAndInJumps) {
  // The names ab, "a b" and a/bc share leading text with a and a/b. A lookup that matched by
  // prefix would land in the wrong folder and show the wrong length.
  for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/d", "a/b2", "a/b2/c2", "e", "e/f",
                             "ab", "a b", "a/bc"}) {
    Add(folder);
  }
  // As a scan goes: depth first, then back up to siblings.
  for (const std::string& folder : folders_) Visit(folder);
  // As a measuring run goes after it, then jumping up, down and sideways,
  // and between folders whose names begin alike.
  for (const std::string& folder : folders_) Measure(folder);
  for (const char* folder : {"a/b/c/d", "e", "a/b/c", "a/b2/c2", "a", "a/b/c/d", "ab", "a/bc",
                             "a b", "a/b", "e/f", "a/b2"}) {
    Measure(folder);
  }
  // Visiting in reverse order moves from deep folders back to shallow ones.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) Visit(*it);
  // The root itself and spellings with a trailing or doubled slash.
  EXPECT_EQ(files_.QueryEntry(tree_.Root(), "a").attributes, 16u);
  // Trailing and doubled slashes and a .. step must reach the same folders as the plain spellings.
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a/"), "here.txt").length, Number("a"));
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a//b"), "here.txt").length, Number("a/b"));
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a/b/../b2"), "here.txt").length, Number("a/b2"));
  // c2 lies under a/b2, not a/b, so it is a missing entry in an existing folder, 53. The next
  // query must still reach a/b/c.
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a/b"), "c2"); }), 53);
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a/b/c"), "here.txt").length, Number("a/b/c"));
}

TEST_F(NestedTreeTest, FoldersRemovedAndMadeAnewBelowOpenOnes) {
  for (const char* folder : {"a", "a/b", "a/b/c"}) Add(folder);
  for (const std::string& folder : folders_) Visit(folder);

  // The folder itself and an ancestor of it replaced while open.
  fs::remove_all(tree_.Path("a/b"));
  tree_.AddFile("a/b/c/new.txt", "12345");
  // a/b was removed while a/b/c was open, then made anew. The query must reach the new folder's
  // five-byte new.txt, not the removed folder.
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a/b/c"), "new.txt").length, 5);
  std::vector<std::string> listed;
  files_.ListFolder(tree_.Path("a/b"), [&](std::string_view name, EntryKind) {
    listed.emplace_back(name);
  });
  EXPECT_EQ(listed, std::vector<std::string>{"c"});
  // The old here.txt went with the removed folder, so it is now a missing entry in an existing
  // folder, 53.
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a/b/c"), "here.txt"); }), 53);

  // Removed for good: below an open ancestor the folder is missing (76).
  fs::remove_all(tree_.Path("a/b"));
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a/b/c"), "new.txt"); }), 76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.ListFolder(tree_.Path("a/b/c"), [](auto, auto) {}); }),
            76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a/b"), "here.txt"); }), 76);
  // A file where the folder was: the path is not a folder (76).
  tree_.AddFile("a/b", "x");
  // Both the query and the listing refuse a file standing in a folder's place.
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a/b"), "here.txt"); }), 76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.ListFolder(tree_.Path("a/b"), [](auto, auto) {}); }), 76);
  // The ancestor a, untouched throughout, still answers with its own here.txt.
  Measure("a");
}

TEST_F(NestedTreeTest, DeepTreeBeyondTheOpenFolders) {
  // Deeper than any number of folders worth keeping open at once.
  std::string folder = "d0";
  // Each pass adds the current path before extending it, giving 80 folders from d0 down to
  // d0/d1/.../d79.
  for (int depth = 1; depth <= 80; ++depth) {
    Add(folder);
    folder += "/d" + std::to_string(depth);
  }
  for (const std::string& each : folders_) Visit(each);
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) Measure(*it);
  // A stride of 7 from both ends alternates between shallow and deep folders, forcing long jumps.
  for (std::size_t i = 0; i < folders_.size(); i += 7) {
    Measure(folders_[i]);
    Measure(folders_[folders_.size() - 1 - i]);
  }
}

std::size_t OpenDescriptorCount() {
  // The directory_iterator holds a descriptor of its own while counting, equally in every count,
  // so differences between counts are unaffected.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                                fs::directory_iterator()));
}

TEST_F(NestedTreeTest, KeepsFewDescriptorsOpenAndClosesThemAll) {
  std::string folder = "d0";
  for (int depth = 1; depth <= 80; ++depth) {
    Add(folder);
    folder += "/d" + std::to_string(depth);
  }
  const std::size_t before = OpenDescriptorCount();
  {
    // A fresh PosixFileSystem is used, so its destructor at the end of the block must close every
    // descriptor it opened.
    PosixFileSystem files;
    for (const std::string& each : folders_) {
      files.ListFolder(tree_.Path(each), [](auto, auto) {});
      files.QueryEntry(tree_.Path(each), "here.txt");
    }
    // The count must stay below one descriptor per two folders visited, here under 40 above the
    // starting count.
    EXPECT_LT(OpenDescriptorCount(), before + folders_.size() / 2);
  }
  // The count is back to the start once files is destroyed.
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(FileSystemTest, MissingEntriesAndFoldersGiveTheirErrors) {
  tree_.AddFile("file.txt");
  tree_.AddFolder("folder");
  const std::string root = tree_.Root();
  // A missing entry in an existing folder gives 53. A folder path that is missing or names a file
  // gives 76, for queries and listings alike.
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(root, "missing.txt"); }), 53);
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("nofolder"), "x"); }), 76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("file.txt"), "x"); }), 76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.ListFolder(tree_.Path("nofolder"), [](auto, auto) {}); }),
            76);
  EXPECT_EQ(ErrorNumberOf([&] { files_.ListFolder(tree_.Path("file.txt"), [](auto, auto) {}); }),
            76);
  EXPECT_EQ(ErrorNumberOf([&] { platform::QueryPath(tree_.Path("folder/missing")); }), 53);
  EXPECT_EQ(ErrorNumberOf([&] { platform::QueryPath(tree_.Path("nofolder/missing")); }), 76);
  // After an error the next query still works.
  EXPECT_EQ(files_.QueryEntry(root, "file.txt").attributes, 32u);
}

// Runs `body` in a child process that has given up root's privileges, so
// that permissions refuse access as they do for a user; returns its exit code.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Supplementary groups and the group are dropped before the user, because after setuid the
    // process could no longer change its groups. When not running as root, the child keeps the
    // current user.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(90);
    }
    // Exit code 90 means the privilege drop failed and 92 that body threw; 91 is only the value
    // before body runs. _exit keeps the child from running the parent's exit handlers.
    int code = 91;
    try {
      code = body();
    } catch (...) {
      code = 92;
    }
    ::_exit(code);
  }
  int status = 0;
  // A failed fork, a failed wait or a child ended by a signal gives -1, which no step code uses.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FileSystemTest, RefusedAccessIsError75) {
  tree_.AddFile("closed/inside.txt", "x");
  tree_.AddFile("readonly/inside.txt", "x");
  tree_.AddFile("readonly/second.txt", "x");
  tree_.AddFile("searchonly/inside.txt", "xyz");
  // The root is opened to others so that the unprivileged child can reach the folders below it.
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(tree_.Root(), open);
  // The same bits for the owner and the others, so that the refusals hold
  // for an ordinary user running the suite as for root's unprivileged child.
  fs::permissions(tree_.Path("closed"), fs::perms::none);
  // The names may be read, the folder not searched.
  fs::permissions(tree_.Path("readonly"), fs::perms::owner_read | fs::perms::others_read);
  // The folder may be searched, its names not read.
  fs::permissions(tree_.Path("searchonly"), fs::perms::owner_exec | fs::perms::others_exec);

  // The child reports its first failed check as the exit code, because gtest assertions made in
  // the forked process would not reach the parent.
  const int code = RunUnprivileged([&] {
    PosixFileSystem files;
    if (ErrorNumberOf([&] { files.ListFolder(tree_.Path("closed"), [](auto, auto) {}); }) != 75) {
      return 1;
    }
    if (ErrorNumberOf([&] { files.QueryEntry(tree_.Path("closed"), "inside.txt"); }) != 75) {
      return 2;
    }
    int listed = 0;
    bool allUnknown = true;
    // With read but not search permission, the names are listed but their kinds cannot be read, so
    // both come as kUnknown, and querying an entry is refused.
    files.ListFolder(tree_.Path("readonly"), [&](std::string_view, EntryKind kind) {
      ++listed;
      allUnknown = allUnknown && kind == EntryKind::kUnknown;
    });
    if (listed != 2 || !allUnknown) return 3;
    if (ErrorNumberOf([&] { files.QueryEntry(tree_.Path("readonly"), "inside.txt"); }) != 75) {
      return 4;
    }
    if (ErrorNumberOf([&] { platform::QueryPath(tree_.Path("closed/inside.txt")); }) != 75)
      return 5;
    // Below a folder that was listed just before, and so is still open.
    files.ListFolder(tree_.Root(), [](auto, auto) {});
    // With search but not read permission, the listing is refused, yet an entry queried by name is
    // found with length 3.
    if (ErrorNumberOf([&] { files.ListFolder(tree_.Path("searchonly"), [](auto, auto) {}); }) !=
        75) {
      return 6;
    }
    if (files.QueryEntry(tree_.Path("searchonly"), "inside.txt").length != 3) return 7;
    files.ListFolder(tree_.Root(), [](auto, auto) {});
    // closed is tried again now that the root was just listed and is open, so the refusals must
    // also hold on that path.
    if (ErrorNumberOf([&] { files.ListFolder(tree_.Path("closed"), [](auto, auto) {}); }) != 75) {
      return 8;
    }
    if (ErrorNumberOf([&] { files.QueryEntry(tree_.Path("closed"), "inside.txt"); }) != 75) {
      return 9;
    }
    // Through descriptors: the refused folder cannot be opened, the
    // unsearchable one is opened and listed, but its entries not queried.
    platform::VolumeId volume;
    const int root = files.OpenRootFolder(tree_.Root(), volume);
    if (root < 0 || files.OpenFolderAt(root, "closed", &volume) != -EACCES) return 10;
    const int readonly = files.OpenFolderAt(root, "readonly", &volume);
    int kinds = 0;
    if (readonly < 0 || files.ListFolderAt(readonly, [&](auto, auto) { ++kinds; }) != 0 ||
        kinds != 2) {
      return 11;
    }
    EntryStatus status;
    // QueryEntryAt returns EACCES as a positive value, whereas OpenFolderAt returned it negated.
    if (files.QueryEntryAt(readonly, "inside.txt", status) != EACCES) return 12;
    files.CloseFolder(readonly);
    files.CloseFolder(root);
    return 0;
  });
  for (const char* folder : {"closed", "readonly", "searchonly"}) {
    // Owner permissions are given back before any skip or failure, so the temporary tree can be
    // removed.
    fs::permissions(tree_.Path(folder), fs::perms::owner_all);
  }
  // Code 90 means the child could not drop root's privileges, so the refusals could not be tested.
  if (code == 90) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(code, 0) << "failed step " << code;
}

}  // namespace
