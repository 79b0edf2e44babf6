#pragma once

#include "analysis/PathList.h"
#include "analysis/SlackTotals.h"

#include <QByteArrayView>

#include <cstdint>
#include <string_view>
#include <vector>

// What files and folders really take on a volume of a given file system,
// beyond the plain rounding of every file to whole clusters: the one place
// both programs ask when a figure claims to be the volume's own. It counts
// what grows with the files (data clusters, folders, NTFS's file records);
// what a volume reserves when it is formatted (inode tables, journals, the
// FAT, the MFT's reserved zone) is not the files' and is left out.
namespace analysis {

// The file systems the model knows; kOther rounds each file plainly and
// counts nothing else.
enum class VolumeFormat { kOther, kFat32, kExfat, kNtfs, kExt4 };

// The format of a volume whose file system type is `type`, as
// platform::MountedFileSystemType names it ("ntfs", "ntfs3", "vfat",
// "exfat", "ext4" ...); kOther for any other type.
VolumeFormat FormatOfMount(QByteArrayView type);

// NTFS gives every file and folder a file record of 1 KB.
inline constexpr std::uint64_t kNtfsRecordBytes = 1024;

// The UTF-16 units of the host name `hostName` (bytes, UTF-8 as far as it
// decodes, every undecodable byte one unit): what NTFS and exFAT store.
std::uint32_t NameUnits(std::string_view hostName);

// The longest file whose data NTFS keeps inside the file's own record, for
// a name of `nameUnits` UTF-16 units: what the 1 KB record leaves beside
// its header, standard information, file name and the data attribute's
// header. Such a file takes no cluster.
std::int64_t NtfsResidentLimit(std::uint32_t nameUnits);

// What one file of `length` bytes named with `nameUnits` UTF-16 units takes
// on `format` with clusters of `clusterBytes` (above 0): its data rounded up
// to whole clusters, on NTFS nothing for data kept in the record, plus the
// record itself.
std::uint64_t FileBytes(VolumeFormat format, std::int64_t length, std::uint32_t nameUnits,
                        std::uint64_t clusterBytes);

// The space one name takes in its folder on `format`, in the format's
// entry units (FolderBytes turns a folder's sum into bytes): 32-byte
// entries on FAT32 (one short entry plus one per 13 units of a long name;
// none extra for a name that fits 8.3 in one case per part) and exFAT (two
// plus one per 15 units), 4-byte units of ext4's directory entries, 8-byte
// units of NTFS's index entries; 0 on kOther.
std::uint32_t EntryUnits(VolumeFormat format, std::string_view hostName);

// The units a folder holds besides its names: "." and ".." in every FAT32
// folder but the root and in every ext4 folder; the allocation bitmap,
// up-case table and volume label in the exFAT root.
std::uint32_t FolderOwnUnits(VolumeFormat format, bool root);

// What a folder of `units` entry units takes on `format` at `clusterBytes`:
// at least one cluster and as many as its entries fill on FAT32 and exFAT;
// one block, or an indexed tree's blocks when the entries outgrow it, on
// ext4; on NTFS its record, and index blocks once the entries outgrow the
// record. 0 on kOther.
std::uint64_t FolderBytes(VolumeFormat format, std::uint64_t units, std::uint64_t clusterBytes);

// Sums, for each of a list of cluster sizes, what files and folders take on
// a volume of one format. Sums are exact; adding allocates nothing.
class AllocationTotals {
 public:
  // `clusterSizes`: each above 0; index i addresses clusterSizes[i].
  AllocationTotals(VolumeFormat format, std::vector<std::uint64_t> clusterSizes);

  VolumeFormat Format() const { return format_; }
  const std::vector<std::uint64_t>& ClusterSizes() const { return sizes_; }

  // Adds one file (below 0 counts as 0) with a name of `nameUnits` units.
  void AddFile(std::int64_t length, std::uint32_t nameUnits);
  // Adds one folder holding `units` entry units (its own ones included).
  void AddFolder(std::uint64_t units);
  // Adds every folder of `files`, a list AAI::ScanTree filled, with the
  // entries of its files and sub-folders as the list names them.
  void AddFoldersOf(const PathList& files);

  ExactBytes Net() const { return net_; }
  // Files NTFS keeps in their records at every size (the limit does not
  // depend on the cluster size).
  std::int64_t ResidentFiles() const { return resident_; }
  // What the files take at size i, records included.
  ExactBytes FileBytesAt(std::size_t i) const { return files_[i]; }
  // What the folders take at size i.
  ExactBytes FolderBytesAt(std::size_t i) const { return folders_[i]; }
  // Files and folders at size i.
  ExactBytes AllocatedAt(std::size_t i) const { return files_[i] + folders_[i]; }
  // AllocatedAt(i) less the files' net length; 0 when that is below 0.
  ExactBytes SlackAt(std::size_t i) const;
  // SlackAt(i) as a share of AllocatedAt(i) in percent; 0 while nothing is
  // allocated.
  double SlackPercentAt(std::size_t i) const;

 private:
  VolumeFormat format_;
  std::vector<std::uint64_t> sizes_;
  ExactBytes net_ = 0;
  std::int64_t resident_ = 0;
  std::vector<ExactBytes> files_;
  std::vector<ExactBytes> folders_;
};

}  // namespace analysis
