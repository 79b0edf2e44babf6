/*
 * Exercises the descriptor-based PosixFileSystem calls. OpenRootFolder opens a root and records
 * its volume, and OpenFolderAt opens a child by name and returns a negated errno on failure.
 * ListFolderAt and QueryEntryAt work on those descriptors, with QueryEntryAt returning a positive
 * errno. Each test closes the descriptors it opens with CloseFolder.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include "platform/FileSystem.h"
#include "support/TempTree.h"

namespace {

using platform::EntryKind;
using platform::EntryStatus;

// The descriptor routines that the analysis walks folders with.
class FileSystemAtTest : public testing::Test {
 protected:
  testsupport::TempTree tree_;
  platform::PosixFileSystem files_;
};

// Opening a folder relative to its parent: what each kind of entry in the
// folder's place gives.
TEST_F(FileSystemAtTest, OpensOnlyRealFoldersOnTheSameVolume) {
  tree_.AddFolder("folder/inner");
  tree_.AddFile("file.txt", "abc");
  tree_.AddSymlink("link", "folder");
  ASSERT_EQ(::mkfifo(tree_.Path("fifo").c_str(), 0600), 0);
  tree_.AddFolder("mirror");
  // Bind mounting needs privileges. Where it fails, mirror stays an ordinary empty folder, and the
  // cases below expect that instead.
  const bool bound = ::mount(tree_.Path("folder").c_str(), tree_.Path("mirror").c_str(), nullptr,
                             MS_BIND, nullptr) == 0;

  platform::VolumeId volume;
  const int root = files_.OpenRootFolder(tree_.Root(), volume);
  ASSERT_GE(root, 0);
  const struct {
    const char* name;
    int expected;  // 0 for a folder that opens
  } cases[] = {{"folder", 0},           {"file.txt", -ENOTDIR}, {"link", -ENOTDIR},
               {"fifo", -ENOTDIR},      {"missing", -ENOENT},   {"mirror", bound ? -EXDEV : 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing the root's volume makes the bind mount, a folder on another volume, fail with
    // -EXDEV. A symlink and a fifo both give -ENOTDIR, so the link is not followed.
    const int fd = files_.OpenFolderAt(root, c.name, &volume);
    if (c.expected == 0) {
      EXPECT_GE(fd, 0);
      files_.CloseFolder(fd);
    } else {
      EXPECT_EQ(fd, c.expected);
    }
  }
  // Without a volume to keep to, the bind mount is entered.
  const int mirror = files_.OpenFolderAt(root, "mirror", nullptr);
  EXPECT_GE(mirror, 0);
  std::map<std::string, EntryKind> listed;
  EXPECT_EQ(files_.ListFolderAt(mirror, [&](std::string_view name, EntryKind kind) {
    listed.emplace(std::string(name), kind);
  }), 0);
  // Through the bind mount the listing shows the bound folder's one entry, inner.
  EXPECT_EQ(listed.size(), bound ? 1u : 0u);
  if (bound) {
    EXPECT_EQ(listed.begin()->second, EntryKind::kFolder);
  }
  files_.CloseFolder(mirror);
  files_.CloseFolder(root);
  // MNT_DETACH unmounts even while the mount is busy, so the temporary tree can be removed
  // afterwards.
  if (bound) ::umount2(tree_.Path("mirror").c_str(), MNT_DETACH);
}

TEST_F(FileSystemAtTest, QueryAtTellsLengthAndDiskBytes) {
  tree_.AddFile("written.bin", QByteArray(10000, 'x'));
  tree_.AddSparseFile("sparse.bin", std::int64_t{1} << 40);
  platform::VolumeId volume;
  const int root = files_.OpenRootFolder(tree_.Root(), volume);
  ASSERT_GE(root, 0);
  EntryStatus written;
  EntryStatus sparse;
  ASSERT_EQ(files_.QueryEntryAt(root, "written.bin", written), 0);
  ASSERT_EQ(files_.QueryEntryAt(root, "sparse.bin", sparse), 0);
  EXPECT_EQ(written.length, 10000);
  EXPECT_GE(written.diskBytes, 10000u);
  EXPECT_EQ(sparse.length, std::int64_t{1} << 40);
  // A 1 TiB sparse file reports its full length while its disk bytes stay under 1 MiB, so length
  // and allocation are reported separately.
  EXPECT_LT(sparse.diskBytes, 1u << 20);
  // For a missing entry the error comes back as positive ENOENT, unlike OpenFolderAt's negated
  // value.
  EXPECT_EQ(files_.QueryEntryAt(root, "missing", written), ENOENT);
  files_.CloseFolder(root);
}

}  // namespace
