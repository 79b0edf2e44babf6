/*
 * Tests how the drive list is built from mounted volumes. It checks which file system types count
 * as read-only images, and it parses a hand-written kernel mount table into entries and then into
 * drive volumes. Two tests use the live system: one mounts a real squashfs image, the other sets
 * up a volume that never answers. Both skip when the tool, root rights or the volume is missing.
 * `DriveMap::Default` is built fresh each time, and its drives are compared by root path.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/Drives.h"
#include "platform/MountTable.h"
#include "support/ScopedMount.h"
#include "support/ScopedVolume.h"
#include "support/TempTree.h"

namespace {

using testsupport::ScopedMount;
using testsupport::TempTree;

TEST(MountTableTest, ReadOnlyImagesAreNoDrives) {
  // Type names must match in full: "squash" is only part of "squashfs" and gives false, and so
  // does the empty type.
  const std::pair<const char*, bool> cases[] = {
      {"squashfs", true}, {"erofs", true},   {"cramfs", true}, {"iso9660", true},
      {"ext4", false},    {"tmpfs", false},  {"vfat", false},  {"udf", false},
      {"btrfs", false},   {"squash", false}, {"", false},
  };
  for (const auto& [type, image] : cases) {
    EXPECT_EQ(platform::IsReadOnlyImage(type), image) << type;
  }
  // Every volume the running machine offers as a drive must be a non-image with a non-empty label.
  for (const platform::MountedVolume& volume : platform::DriveVolumes()) {
    EXPECT_FALSE(platform::IsReadOnlyImage(volume.fileSystemType)) << volume.root;
    EXPECT_FALSE(volume.label.isEmpty()) << volume.root;
  }
}

// A snap or live-media image, really mounted where the test may.
TEST(MountTableTest, AMountedSquashfsIsNotOfferedAsADrive) {
  if (QStandardPaths::findExecutable(QStringLiteral("mksquashfs")).isEmpty()) {
    GTEST_SKIP() << "squashfs-tools is not installed";
  }
  TempTree tree;
  tree.AddFile("content/file.txt", "in the image");
  tree.AddFolder("mnt");
  const QString image = QString::fromStdString(tree.Path("image.sqfs"));
  // Builds the image from the content folder; -noappend replaces any existing image instead of
  // adding to it, and a nonzero exit fails the test here.
  ASSERT_EQ(QProcess::execute(
                QStringLiteral("mksquashfs"),
                {QString::fromStdString(tree.Path("content")), image, QStringLiteral("-noappend"),
                 QStringLiteral("-quiet"), QStringLiteral("-no-progress")}),
            0);
  ScopedMount mount({QStringLiteral("-t"), QStringLiteral("squashfs"), QStringLiteral("-o"),
                     QStringLiteral("loop,ro"), image, QString::fromStdString(tree.Path("mnt"))},
                    tree.Path("mnt"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting an image needs root and loop devices";

  // These checks prove the image really sits at mnt as squashfs, so the loop below can only pass
  // by leaving a real mounted image out.
  const QStorageInfo seen(QString::fromStdString(tree.Path("mnt")));
  ASSERT_EQ(seen.rootPath().toStdString(), tree.Path("mnt")) << "the image is not mounted";
  ASSERT_EQ(seen.fileSystemType(), QByteArray("squashfs"));
  const platform::DriveMap drives = platform::DriveMap::Default();
  for (const platform::Drive& drive : drives.Drives()) {
    EXPECT_NE(drive.Root(), tree.Path("mnt"));
  }
}

// The kernel's own lines: escapes undone, the optional fields skipped,
// and pseudo file systems, run-time state and images left out.
TEST(MountTableTest, TheMountTableAloneGivesTheDrives) {
  // Each line follows the kernel's mountinfo layout: ids, device, root, mount point, options,
  // optional fields up to the lone "-", then type, source and super options. The last line has no
  // such layout and is dropped, leaving ten entries.
  const QByteArray table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:5 / /proc rw - proc proc rw\n"
      "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
      "25 22 0:7 / /dev/shm rw - tmpfs tmpfs rw\n"
      "26 22 0:8 / /run rw - tmpfs tmpfs rw\n"
      "27 22 8:2 / /media/my\\040disk rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw\n"
      "28 22 0:9 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "29 22 0:10 / /mnt/share rw - nfs4 server:/export rw\n"
      "30 22 0:11 / /mnt/hung rw - fuse /dev/hung rw\n"
      "31 22 0:12 / /var/lock/x rw - ext4 /dev/sdc1 rw\n"
      "broken line\n";
  const std::vector<platform::MountEntry> entries = platform::ParseMountInfo(table);
  ASSERT_EQ(entries.size(), 10u);
  // The kernel writes a blank in a path as the octal escape \040; the two optional fields before
  // "-" must not shift the type and source.
  EXPECT_EQ(entries[5].root, "/media/my disk");
  EXPECT_EQ(entries[5].fileSystemType, QByteArray("vfat"));
  EXPECT_EQ(entries[5].source, "/dev/sdb1");
  std::vector<std::string> roots;
  for (const platform::MountedVolume& volume : platform::DriveVolumesOf(entries)) {
    roots.push_back(volume.root);
  }
  // Of the ten entries only these four remain, /run although it is tmpfs; proc, sysfs, /dev/shm,
  // the snap image, the nfs4 share and /var/lock/x are left out.
  EXPECT_EQ(roots, (std::vector<std::string>{"/", "/run", "/media/my disk", "/mnt/hung"}));
}

// A volume that never answers is listed like any other, without being
// asked anything, so the window's drive list appears at once.
TEST(MountTableTest, AVolumeThatNeverAnswersIsListedWithoutBeingAsked) {
  QString whyNot;
  const std::unique_ptr<testsupport::ScopedVolume> hung =
      testsupport::ScopedVolume::NeverAnswering(whyNot);
  // A null result carries its reason in whyNot.
  if (!hung) GTEST_SKIP() << whyNot.toStdString();
  // In a process of its own, which can be killed should it hang after all.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports by exit code alone: 0 if the hung volume is among the drives, 3 if not.
  // `_exit` skips the exit handlers it copied from the test process.
  if (child == 0) {
    const platform::DriveMap drives = platform::DriveMap::Default();
    for (const platform::Drive& drive : drives.Drives()) {
      if (drive.Root() == hung->Root()) ::_exit(0);
    }
    ::_exit(3);
  }
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 10 ms for up to 60 s. On timeout the child is killed and reaped before the
  // failure, so it leaves no process behind.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "making the drive map waits on the volume";
    }
    ::usleep(10000);
  }
  // A child ended by a signal fails here; exit code 3 means the map was made but lacked the
  // volume.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the volume is not among the drives";
}

}  // namespace
