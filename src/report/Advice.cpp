#include "report/Advice.h"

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
  const std::uint64_t clusters = volumeBytes / cluster;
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

std::uint64_t TableDefault(FileSystemKind kind, std::uint64_t volumeBytes) {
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
  return 4 * kKiB;
}

bool ShortNameCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// One part of an 8.3 name: short enough, allowed characters only, and not
// mixing cases (a part in one case is kept by the case flags of the entry).
bool ShortNamePart(std::string_view part, std::size_t longest) {
  if (part.size() > longest) return false;
  bool lower = false;
  bool upper = false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (!ShortNameCharacter(byte)) return false;
    lower = lower || (byte >= 'a' && byte <= 'z');
    upper = upper || (byte >= 'A' && byte <= 'Z');
  }
  return !(lower && upper);
}

bool FitsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && ShortNamePart(name, 8);
  if (dot == 0 || dot + 1 == name.size() || name.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  return ShortNamePart(name.substr(0, dot), 8) && ShortNamePart(name.substr(dot + 1), 3);
}

std::uint32_t Utf16Units(std::string_view hostName) {
  return static_cast<std::uint32_t>(
      QString::fromUtf8(hostName.data(), static_cast<qsizetype>(hostName.size())).size());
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
  const std::uint64_t size = TableDefault(kind, volumeBytes);
  return ClusterCountFits(kind, volumeBytes, size) ? size : 0;
}

bool CountsFolders(FileSystemKind kind) {
  return kind == FileSystemKind::kFat32 || kind == FileSystemKind::kExfat;
}

std::uint32_t DirectoryEntries(FileSystemKind kind, std::string_view hostName) {
  switch (kind) {
    case FileSystemKind::kFat32:
      return FitsShortName(hostName) ? 1 : 1 + (Utf16Units(hostName) + 12) / 13;
    case FileSystemKind::kExfat:
      return 2 + (Utf16Units(hostName) + 14) / 15;
    case FileSystemKind::kNtfs:
    case FileSystemKind::kExt4:
      break;
  }
  return 0;
}

std::uint32_t FolderOwnEntries(FileSystemKind kind, bool root) {
  if (kind == FileSystemKind::kFat32) return root ? 0 : 2;
  if (kind == FileSystemKind::kExfat) return root ? 3 : 0;
  return 0;
}

FolderClusters::FolderClusters(std::vector<std::uint64_t> clusterSizes)
    : sizes_(std::move(clusterSizes)), bytes_(sizes_.size(), 0) {}

void FolderClusters::AddFolder(std::uint64_t entries) {
  const std::uint64_t bytes = std::max<std::uint64_t>(entries, 1) * 32;
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    const std::uint64_t size = sizes_[i];
    bytes_[i] += (bytes + size - 1) / size * size;
  }
}

}  // namespace report
