#pragma once

#include "analysis/AllocationModel.h"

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

// The cluster size this system's formatting tool chooses for a volume of
// `volumeBytes` (mkfs.vfat -F 32, mkfs.exfat, mkntfs, mke2fs with Debian's
// /etc/mke2fs.conf); 0 when the file system cannot hold such a volume.
std::uint64_t DefaultClusterSize(FileSystemKind kind, std::uint64_t volumeBytes);

// The cluster size Windows' formatter chooses for such a volume where it
// differs from DefaultClusterSize; 0 where it is the same, where Windows
// does not format the file system (ext4) or where it does not fit.
std::uint64_t WindowsDefaultClusterSize(FileSystemKind kind, std::uint64_t volumeBytes);

// The allocation model's format for `kind`.
analysis::VolumeFormat VolumeFormatOf(FileSystemKind kind);

// The space the name `hostName` (bytes, UTF-8 as far as it decodes) takes
// in a folder of `kind`, in the units analysis::EntryUnits gives.
std::uint32_t DirectoryEntries(FileSystemKind kind, std::string_view hostName);

// The units a folder of `kind` holds besides those of its names, as
// analysis::FolderOwnUnits gives them.
std::uint32_t FolderOwnEntries(FileSystemKind kind, bool root);

}  // namespace report
