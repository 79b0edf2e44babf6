#include "analysis/AllocationModel.h"

#include "analysis/PathList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using analysis::VolumeFormat;

// The largest file NTFS keeps in its record, by the name's length. Checked
// on volumes of mkntfs written through ntfs-3g: with 10 units 648 bytes
// stay, 656 take a cluster; with 100 units 464 and 472.
TEST(AllocationModelTest, NtfsResidentLimitFollowsTheNameLength) {
  const struct {
    std::uint32_t units;
    std::int64_t limit;
  } cases[] = {{1, 664}, {3, 664}, {4, 656}, {10, 648}, {50, 568}, {100, 464}, {255, 160}};
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::NtfsResidentLimit(c.units), c.limit) << c.units;
  }
}

TEST(AllocationModelTest, FileBytesPerFormat) {
  const struct {
    VolumeFormat format;
    std::int64_t length;
    std::uint32_t units;
    std::uint64_t cluster;
    std::uint64_t bytes;
  } cases[] = {
      {VolumeFormat::kNtfs, 0, 10, 4096, 1024},      // the record alone
      {VolumeFormat::kNtfs, 648, 10, 4096, 1024},    // data in the record
      {VolumeFormat::kNtfs, 649, 10, 4096, 1024 + 4096},
      {VolumeFormat::kNtfs, 600, 100, 65536, 1024 + 65536},
      {VolumeFormat::kNtfs, 70000, 10, 65536, 1024 + 131072},
      {VolumeFormat::kExt4, 1, 10, 1024, 1024},
      {VolumeFormat::kExt4, 0, 10, 1024, 0},
      {VolumeFormat::kExfat, 4097, 10, 4096, 8192},
      {VolumeFormat::kFat32, 100, 10, 512, 512},
      {VolumeFormat::kOther, 5000, 10, 4096, 8192},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::FileBytes(c.format, c.length, c.units, c.cluster), c.bytes)
        << static_cast<int>(c.format) << " " << c.length << " " << c.cluster;
  }
}

TEST(AllocationModelTest, FolderBytesPerFormat) {
  const struct {
    VolumeFormat format;
    std::uint64_t units;
    std::uint64_t cluster;
    std::uint64_t bytes;
  } cases[] = {
      // FAT32 and exFAT: 32-byte entries, at least one cluster.
      {VolumeFormat::kFat32, 0, 512, 512},
      {VolumeFormat::kFat32, 16, 512, 512},
      {VolumeFormat::kFat32, 17, 512, 1024},
      {VolumeFormat::kExfat, 17, 4096, 4096},
      {VolumeFormat::kExfat, 129, 4096, 8192},
      // ext4: one block while the entries fit it.
      {VolumeFormat::kExt4, 6, 4096, 4096},
      {VolumeFormat::kExt4, 1024, 4096, 4096},
      // A hashed folder: a root and leaves about 70 % full. 136,000 bytes
      // of entries took 50 blocks of 4 KB on a real volume, the model 49.
      {VolumeFormat::kExt4, 34000, 4096, 49 * 4096},
      // NTFS: the record, holding the index while it fits.
      {VolumeFormat::kNtfs, 13, 4096, 1024},
      {VolumeFormat::kNtfs, 59, 4096, 1024},
      {VolumeFormat::kNtfs, 60, 4096, 1024 + 4096},
      {VolumeFormat::kNtfs, 60, 65536, 1024 + 65536},
      {VolumeFormat::kNtfs, 60, 512, 1024 + 4096},
      {VolumeFormat::kOther, 100, 4096, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::FolderBytes(c.format, c.units, c.cluster), c.bytes)
        << static_cast<int>(c.format) << " " << c.units << " " << c.cluster;
  }
}

TEST(AllocationModelTest, FormatOfMountTypes) {
  const struct {
    const char* type;
    VolumeFormat format;
  } cases[] = {{"ntfs", VolumeFormat::kNtfs},   {"ntfs3", VolumeFormat::kNtfs},
               {"vfat", VolumeFormat::kFat32},  {"exfat", VolumeFormat::kExfat},
               {"ext4", VolumeFormat::kExt4},   {"ext3", VolumeFormat::kOther},
               {"fuseblk", VolumeFormat::kOther}, {"", VolumeFormat::kOther}};
  for (const auto& c : cases) EXPECT_EQ(analysis::FormatOfMount(c.type), c.format) << c.type;
}

// A list's folders are counted with the names of their files and
// sub-folders; each file adds its record on NTFS, and a file kept in its
// record counts as resident.
TEST(AllocationModelTest, TotalsOfAListOnNtfs) {
  analysis::PathList list;
  const analysis::PathList::FolderId root = list.AddRoot("/r", QStringLiteral("C:\\"));
  const analysis::PathList::FolderId sub = list.AddFolder(root, "sub");
  list.Append(root, "small");
  list.Append(sub, "large");
  analysis::AllocationTotals totals(VolumeFormat::kNtfs, {4096, 65536});
  totals.AddFile(100, 5);
  totals.AddFile(5000, 5);
  totals.AddFoldersOf(list);
  EXPECT_EQ(totals.ResidentFiles(), 1);
  EXPECT_EQ(totals.Net(), 5100u);
  EXPECT_EQ(totals.FileBytesAt(0), 1024u + 1024u + 8192u);
  EXPECT_EQ(totals.FileBytesAt(1), 1024u + 1024u + 65536u);
  EXPECT_EQ(totals.FolderBytesAt(0), 2u * 1024u);  // two small folders: records only
  EXPECT_EQ(totals.SlackAt(0), totals.AllocatedAt(0) - 5100u);
}

}  // namespace
