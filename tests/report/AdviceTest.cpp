#include "report/Advice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using report::FileSystemKind;

constexpr std::uint64_t kK = 1024;
constexpr std::uint64_t kM = kK * 1024;
constexpr std::uint64_t kG = kM * 1024;
constexpr std::uint64_t kT = kG * 1024;

struct VolumeCase {
  FileSystemKind kind;
  std::uint64_t volume;
  std::uint64_t expectedDefault;  // 0: none fits
  std::uint64_t smallest;         // 0: nothing allowed
  std::uint64_t largest;
  std::uint64_t windowsDefault = 0;  // 0: the same, or Windows does not format it
};

// This system's formatting tools' defaults by volume size (as mkfs.vfat -F
// 32, mkfs.exfat, mkntfs and mke2fs choose them), Windows' where it
// differs, and the sizes whose cluster count the tools still accept.
TEST(AdviceTest, DefaultsAndAllowedSizesByVolume) {
  const std::vector<VolumeCase> cases = {
      {FileSystemKind::kExfat, 64 * kG, 128 * kK, 512, 32 * kM},
      {FileSystemKind::kExfat, 64'000'000'000, 128 * kK, 512, 32 * kM},  // a "64 GB" card
      {FileSystemKind::kExfat, 32 * kG, 32 * kK, 512, 32 * kM},
      {FileSystemKind::kExfat, 256 * kM, 4 * kK, 512, 32 * kM},
      {FileSystemKind::kExfat, 4 * kT, 128 * kK, 2 * kK, 32 * kM},  // 2^32 clusters at most
      {FileSystemKind::kFat32, 1 * kG, 4 * kK, 512, 16 * kK},       // 65525 clusters at least
      {FileSystemKind::kFat32, 60 * kM, 512, 512, 512},
      {FileSystemKind::kFat32, 16 * kM, 0, 0, 0},  // too small for FAT32
      {FileSystemKind::kFat32, 16 * kG, 8 * kK, 512, 32 * kK},
      {FileSystemKind::kFat32, 2 * kT, 32 * kK, 16 * kK, 32 * kK},  // 2^28 clusters of 8K: too many
      {FileSystemKind::kFat32, 256 * kM, 512, 512, 4 * kK, 2 * kK},
      {FileSystemKind::kFat32, 260 * kM, 512, 512, 4 * kK, 4 * kK},
      {FileSystemKind::kFat32, 261 * kM, 4 * kK, 512, 4 * kK},
      {FileSystemKind::kFat32, 100 * kM, 512, 512, 1 * kK, 1 * kK},
      {FileSystemKind::kNtfs, 1 * kT, 4 * kK, 512, 2 * kM},
      {FileSystemKind::kNtfs, 2 * kT, 4 * kK, 512, 2 * kM},  // the last sector is no cluster
      {FileSystemKind::kNtfs, 2 * kT + 512, 4 * kK, 1 * kK, 2 * kM},
      {FileSystemKind::kNtfs, 20 * kT, 8 * kK, 8 * kK, 2 * kM},
      {FileSystemKind::kExt4, 64 * kG, 4 * kK, 1 * kK, 64 * kK},
      {FileSystemKind::kExt4, 256 * kM, 1 * kK, 1 * kK, 64 * kK},
      {FileSystemKind::kExt4, 512 * kM - 1, 1 * kK, 1 * kK, 64 * kK},
      {FileSystemKind::kExt4, 512 * kM, 4 * kK, 1 * kK, 64 * kK},
  };
  for (const VolumeCase& c : cases) {
    const std::string name =
        report::FileSystemName(c.kind).toStdString() + " " + std::to_string(c.volume);
    EXPECT_EQ(report::DefaultClusterSize(c.kind, c.volume), c.expectedDefault) << name;
    EXPECT_EQ(report::WindowsDefaultClusterSize(c.kind, c.volume), c.windowsDefault) << name;
    const std::vector<std::uint64_t> sizes = report::AllowedClusterSizes(c.kind, c.volume);
    if (c.smallest == 0) {
      EXPECT_TRUE(sizes.empty()) << name;
      continue;
    }
    ASSERT_FALSE(sizes.empty()) << name;
    EXPECT_EQ(sizes.front(), c.smallest) << name;
    EXPECT_EQ(sizes.back(), c.largest) << name;
    for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes[i - 1] * 2) << name;
  }
}

TEST(AdviceTest, DirectoryEntriesOfNames) {
  struct Case {
    FileSystemKind kind;
    const char* name;
    std::uint32_t entries;
  };
  const std::vector<Case> cases = {
      {FileSystemKind::kFat32, "README.TXT", 1},  // 8.3: the short entry alone
      {FileSystemKind::kFat32, "readme.txt", 1},  // one case per part
      {FileSystemKind::kFat32, "ReadMe.txt", 2},  // mixed case needs a long name
      {FileSystemKind::kFat32, "a.tar.gz", 2},
      {FileSystemKind::kFat32, "abcdefghijklm", 2},  // 13 characters: one long entry
      {FileSystemKind::kFat32, "abcdefghijklmn", 3},
      {FileSystemKind::kFat32, "Übersicht", 2},  // not a short-name character
      {FileSystemKind::kExfat, "a", 3},
      {FileSystemKind::kExfat, "abcdefghijklmno", 3},  // 15 characters: one name entry
      {FileSystemKind::kExfat, "abcdefghijklmnop", 4},
      {FileSystemKind::kExfat, "ääääääääääääääää", 4},  // counted in characters, not bytes
      // NTFS: a 16-byte index entry head and the 66-byte file name with
      // 8 UTF-16 units, in 8-byte units; ext4: 8 bytes and the name, in
      // 4-byte units.
      {FileSystemKind::kNtfs, "anything", 13},
      {FileSystemKind::kExt4, "anything", 4},
      {FileSystemKind::kExt4, "ä", 3},  // bytes, not characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report::DirectoryEntries(c.kind, c.name), c.entries) << c.name;
  }
  EXPECT_EQ(report::FolderOwnEntries(FileSystemKind::kFat32, false), 2u);  // "." and ".."
  EXPECT_EQ(report::FolderOwnEntries(FileSystemKind::kFat32, true), 0u);
  EXPECT_EQ(report::FolderOwnEntries(FileSystemKind::kExfat, true), 3u);
}

TEST(AdviceTest, FileSystemNames) {
  EXPECT_EQ(report::ParseFileSystem(QStringLiteral("NTFS")), FileSystemKind::kNtfs);
  EXPECT_EQ(report::ParseFileSystem(QStringLiteral("fat32")), FileSystemKind::kFat32);
  EXPECT_FALSE(report::ParseFileSystem(QStringLiteral("fat")).has_value());
  EXPECT_FALSE(report::ParseFileSystem(QStringLiteral("")).has_value());
}

}  // namespace
