#include "report/Advice.h"

#include "analysis/AllocationModel.h"

#include <algorithm>

namespace report {

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

// FAT32 cluster numbers: fewer than 65525 clusters make a FAT16 volume, and
// the top four bits of an entry are reserved.
constexpr std::uint64_t kFat32MinClusters = 65525;
constexpr std::uint64_t kFat32MaxClusters = 0x0FFFFFF5;
constexpr std::uint64_t kExfatMaxClusters = 0xFFFFFFF5;
constexpr std::uint64_t kNtfsMaxClusters = 0xFFFFFFFF;

struct Range {
  std::uint64_t smallest;
  std::uint64_t largest;
};

Range SizesOf(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kFat32:
      return {512, 32 * kKiB};
    case FileSystemKind::kExfat:
      return {512, 32 * kMiB};
    case FileSystemKind::kNtfs:
      return {512, 2 * kMiB};
    case FileSystemKind::kExt4:
      break;
  }
  return {kKiB, 64 * kKiB};
}

bool ClusterCountFits(FileSystemKind kind, std::uint64_t volumeBytes, std::uint64_t cluster) {
  // NTFS keeps the boot sector's copy in the volume's last sector, outside
  // its clusters: mkntfs -c 512 formats exactly 2 TB.
  const std::uint64_t clusters =
      (kind == FileSystemKind::kNtfs ? volumeBytes - std::min<std::uint64_t>(volumeBytes, 512)
                                     : volumeBytes) /
      cluster;
  switch (kind) {
    case FileSystemKind::kFat32:
      return clusters >= kFat32MinClusters && clusters <= kFat32MaxClusters;
    case FileSystemKind::kExfat:
      return clusters >= 1 && clusters <= kExfatMaxClusters;
    case FileSystemKind::kNtfs:
      return clusters >= 1 && clusters <= kNtfsMaxClusters;
    case FileSystemKind::kExt4:
      break;
  }
  // With the 64bit feature (mke2fs's default) block numbers do not run out.
  return clusters >= 1;
}

// Windows' formatter's choice by volume size.
std::uint64_t WindowsTable(FileSystemKind kind, std::uint64_t volumeBytes) {
  switch (kind) {
    case FileSystemKind::kFat32:
      if (volumeBytes <= 64 * kMiB) return 512;
      if (volumeBytes <= 128 * kMiB) return kKiB;
      if (volumeBytes <= 256 * kMiB) return 2 * kKiB;
      if (volumeBytes <= 8 * kGiB) return 4 * kKiB;
      if (volumeBytes <= 16 * kGiB) return 8 * kKiB;
      if (volumeBytes <= 32 * kGiB) return 16 * kKiB;
      return 32 * kKiB;
    case FileSystemKind::kExfat:
      if (volumeBytes <= 256 * kMiB) return 4 * kKiB;
      if (volumeBytes <= 32 * kGiB) return 32 * kKiB;
      return 128 * kKiB;
    case FileSystemKind::kNtfs: {
      // 4 KB until the cluster numbers run out (16 TB), then the smallest
      // size whose count fits.
      std::uint64_t cluster = 4 * kKiB;
      while (cluster < 2 * kMiB && volumeBytes / cluster > kNtfsMaxClusters) cluster *= 2;
      return cluster;
    }
    case FileSystemKind::kExt4:
      break;
  }
  return 0;
}

// This system's tools: mkfs.vfat -F 32 follows the table of Microsoft's
// FAT specification (512 B up to 260 MiB, counted in whole MiB), mkfs.exfat
// and mkntfs choose as Windows does, and mke2fs takes Debian's
// /etc/mke2fs.conf: the "floppy" and "small" types below 512 MiB get 1 KB
// blocks, every larger volume 4 KB. Measured with the tools themselves.
std::uint64_t ToolTable(FileSystemKind kind, std::uint64_t volumeBytes) {
  switch (kind) {
    case FileSystemKind::kFat32: {
      const std::uint64_t mebibytes = (volumeBytes + kMiB - 1) / kMiB;
      if (mebibytes <= 260) return 512;
      if (mebibytes <= 8 * 1024) return 4 * kKiB;
      if (mebibytes <= 16 * 1024) return 8 * kKiB;
      if (mebibytes <= 32 * 1024) return 16 * kKiB;
      return 32 * kKiB;
    }
    case FileSystemKind::kExfat:
    case FileSystemKind::kNtfs:
      return WindowsTable(kind, volumeBytes);
    case FileSystemKind::kExt4:
      break;
  }
  return volumeBytes < 512 * kMiB ? kKiB : 4 * kKiB;
}

analysis::VolumeFormat FormatOf(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kFat32:
      return analysis::VolumeFormat::kFat32;
    case FileSystemKind::kExfat:
      return analysis::VolumeFormat::kExfat;
    case FileSystemKind::kNtfs:
      return analysis::VolumeFormat::kNtfs;
    case FileSystemKind::kExt4:
      break;
  }
  return analysis::VolumeFormat::kExt4;
}

}  // namespace

std::optional<FileSystemKind> ParseFileSystem(const QString& name) {
  for (const FileSystemKind kind : {FileSystemKind::kFat32, FileSystemKind::kExfat,
                                    FileSystemKind::kNtfs, FileSystemKind::kExt4}) {
    if (name.compare(FileSystemName(kind), Qt::CaseInsensitive) == 0) return kind;
  }
  return std::nullopt;
}

QString FileSystemName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kFat32:
      return QStringLiteral("fat32");
    case FileSystemKind::kExfat:
      return QStringLiteral("exfat");
    case FileSystemKind::kNtfs:
      return QStringLiteral("ntfs");
    case FileSystemKind::kExt4:
      break;
  }
  return QStringLiteral("ext4");
}

std::vector<std::uint64_t> AllowedClusterSizes(FileSystemKind kind, std::uint64_t volumeBytes) {
  const Range range = SizesOf(kind);
  std::vector<std::uint64_t> sizes;
  for (std::uint64_t size = range.smallest; size <= range.largest; size *= 2) {
    if (ClusterCountFits(kind, volumeBytes, size)) sizes.push_back(size);
  }
  return sizes;
}

std::uint64_t DefaultClusterSize(FileSystemKind kind, std::uint64_t volumeBytes) {
  const std::uint64_t size = ToolTable(kind, volumeBytes);
  return ClusterCountFits(kind, volumeBytes, size) ? size : 0;
}

std::uint64_t WindowsDefaultClusterSize(FileSystemKind kind, std::uint64_t volumeBytes) {
  const std::uint64_t size = WindowsTable(kind, volumeBytes);
  if (size == 0 || !ClusterCountFits(kind, volumeBytes, size)) return 0;
  return size == DefaultClusterSize(kind, volumeBytes) ? 0 : size;
}

analysis::VolumeFormat VolumeFormatOf(FileSystemKind kind) { return FormatOf(kind); }

std::uint32_t DirectoryEntries(FileSystemKind kind, std::string_view hostName) {
  return analysis::EntryUnits(FormatOf(kind), hostName);
}

std::uint32_t FolderOwnEntries(FileSystemKind kind, bool root) {
  return analysis::FolderOwnUnits(FormatOf(kind), root);
}

}  // namespace report
