#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <string>

#include "platform/Drives.h"
#include "platform/MountTable.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

namespace {

using testsupport::ScopedMount;
using testsupport::TempTree;

TEST(MountTableTest, ReadOnlyImagesAreNoDrives) {
  const std::pair<const char*, bool> cases[] = {
      {"squashfs", true}, {"erofs", true},   {"cramfs", true}, {"iso9660", true},
      {"ext4", false},    {"tmpfs", false},  {"vfat", false},  {"udf", false},
      {"btrfs", false},   {"squash", false}, {"", false},
  };
  for (const auto& [type, image] : cases) {
    EXPECT_EQ(platform::IsReadOnlyImage(type), image) << type;
  }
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
  ASSERT_EQ(QProcess::execute(
                QStringLiteral("mksquashfs"),
                {QString::fromStdString(tree.Path("content")), image, QStringLiteral("-noappend"),
                 QStringLiteral("-quiet"), QStringLiteral("-no-progress")}),
            0);
  ScopedMount mount({QStringLiteral("-t"), QStringLiteral("squashfs"), QStringLiteral("-o"),
                     QStringLiteral("loop,ro"), image, QString::fromStdString(tree.Path("mnt"))},
                    tree.Path("mnt"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting an image needs root and loop devices";

  const QStorageInfo seen(QString::fromStdString(tree.Path("mnt")));
  ASSERT_EQ(seen.rootPath().toStdString(), tree.Path("mnt")) << "the image is not mounted";
  ASSERT_EQ(seen.fileSystemType(), QByteArray("squashfs"));
  const platform::DriveMap drives = platform::DriveMap::Default();
  for (const platform::Drive& drive : drives.Drives()) {
    EXPECT_NE(drive.Root(), tree.Path("mnt"));
  }
}

}  // namespace
