#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace report {

// The file systems --advise knows.
enum class FileSystemKind { kFat32, kExfat, kNtfs, kExt4 };

// The file system named `name` ("fat32", "exfat", "ntfs", "ext4", any
// case); nothing for any other name.
std::optional<FileSystemKind> ParseFileSystem(const QString& name);
// The name of `kind` as ParseFileSystem takes it and the JSON gives it.
QString FileSystemName(FileSystemKind kind);

// The cluster sizes `kind` allows for a volume of `volumeBytes`, ascending:
// the sizes the file system accepts at all whose cluster count still fits
// its cluster numbers (FAT32 also needs at least 65525 clusters). Empty
// when the volume is too small or too large for every size.
std::vector<std::uint64_t> AllowedClusterSizes(FileSystemKind kind, std::uint64_t volumeBytes);

// The cluster size the usual formatting tools choose for a volume of
// `volumeBytes` (for FAT32 Windows' table by volume size); 0 when the file
// system cannot hold such a volume.
std::uint64_t DefaultClusterSize(FileSystemKind kind, std::uint64_t volumeBytes);

// Whether `kind` keeps folders in clusters of their own that the files'
// figures leave out (FAT32, exFAT): every folder takes at least one.
bool CountsFolders(FileSystemKind kind);

// The 32-byte directory entries the name `hostName` (bytes, UTF-8 as far as
// it decodes) takes in a folder of `kind`: FAT32 one short entry plus one
// per 13 UTF-16 units of a long name (none for a name that fits 8.3 in one
// case per part), exFAT two entries plus one per 15 units; 0 for a file
// system whose folders are not counted.
std::uint32_t DirectoryEntries(FileSystemKind kind, std::string_view hostName);

// The entries a folder of `kind` holds besides those of its names: "." and
// ".." in every FAT32 folder but the root; the allocation bitmap, up-case
// table and volume label in the exFAT root.
std::uint32_t FolderOwnEntries(FileSystemKind kind, bool root);

// Sums, for each of a list of cluster sizes, the clusters the folders of a
// tree take: each at least one, and as many as its 32-byte entries need.
// Feed it each folder once, as its entries are known.
class FolderClusters {
 public:
  explicit FolderClusters(std::vector<std::uint64_t> clusterSizes);

  // Adds one folder holding `entries` directory entries.
  void AddFolder(std::uint64_t entries);
  // The bytes all folders added take at the i-th size of the list.
  std::uint64_t BytesAt(std::size_t i) const { return bytes_[i]; }
  const std::vector<std::uint64_t>& ClusterSizes() const { return sizes_; }

 private:
  std::vector<std::uint64_t> sizes_;
  std::vector<std::uint64_t> bytes_;
};

}  // namespace report
