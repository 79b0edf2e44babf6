#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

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
  FileSystemTest() : env_(platform::kDriveMapVariable, QByteArray("C=") + tree_.Root().c_str()) {}

  std::map<std::string, EntryKind> List(const std::string& relative) {
    std::map<std::string, EntryKind> entries;
    files_.ListFolder(tree_.Path(relative), [&](std::string_view name, EntryKind kind) {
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

  const std::map<std::string, EntryKind> expected = {
      {"file.txt", EntryKind::kFile}, {".hidden", EntryKind::kFile},
      {"folder", EntryKind::kFolder}, {"to-folder", EntryKind::kFile},
      {"loop-a", EntryKind::kFile},   {"loop-b", EntryKind::kFile},
      {"dangling", EntryKind::kFile},
  };
  EXPECT_EQ(List(""), expected);
  EXPECT_EQ(List("folder"), (std::map<std::string, EntryKind>{{"inner", EntryKind::kFolder},
                                                              {"up", EntryKind::kFile}}));
  EXPECT_TRUE(List("folder/inner").empty());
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
  EXPECT_EQ(plain.device, twin.device);
  EXPECT_EQ(plain.inode, twin.inode);
  EXPECT_EQ(twin.linkCount, 2u);
  EXPECT_NE(files_.QueryEntry(tree_.Root(), ".profile").inode, plain.inode);

  const EntryStatus byPath = platform::QueryPath(tree_.Path("locked.txt"));
  EXPECT_EQ(byPath.attributes, 33u);
  EXPECT_EQ(byPath.length, 2);
}

TEST_F(FileSystemTest, QueryFollowsTheFolderAsItChanges) {
  tree_.AddFile("a/same.txt", "1");
  tree_.AddFile("b/same.txt", "22");
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "same.txt").length, 1);
  EXPECT_EQ(files_.QueryEntry(tree_.Path("b"), "same.txt").length, 2);
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "same.txt").length, 1);

  // A folder removed and made anew under the same path is the new one.
  fs::remove_all(tree_.Path("a"));
  tree_.AddFile("a/other.txt", "333");
  EXPECT_EQ(files_.QueryEntry(tree_.Path("a"), "other.txt").length, 3);
  fs::remove_all(tree_.Path("a"));
  EXPECT_EQ(ErrorNumberOf([&] { files_.QueryEntry(tree_.Path("a"), "other.txt"); }), 76);
}

TEST_F(FileSystemTest, MissingEntriesAndFoldersGiveTheirErrors) {
  tree_.AddFile("file.txt");
  tree_.AddFolder("folder");
  const std::string root = tree_.Root();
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
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(90);
    }
    int code = 91;
    try {
      code = body();
    } catch (...) {
      code = 92;
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FileSystemTest, RefusedAccessIsError75) {
  tree_.AddFile("closed/inside.txt", "x");
  tree_.AddFile("readonly/inside.txt", "x");
  tree_.AddFile("readonly/second.txt", "x");
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(tree_.Root(), open);
  fs::permissions(tree_.Path("closed"), fs::perms::owner_all);
  // Others may read the names but not search the folder.
  fs::permissions(tree_.Path("readonly"), fs::perms::owner_all | fs::perms::others_read);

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
    return 0;
  });
  if (code == 90) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(code, 0) << "failed step " << code;
}

}  // namespace
