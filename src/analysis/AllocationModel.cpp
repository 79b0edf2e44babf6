#include "analysis/AllocationModel.h"

#include <QString>

#include <algorithm>

namespace analysis {

namespace {

constexpr std::uint64_t Align8(std::uint64_t bytes) { return (bytes + 7) / 8 * 8; }

std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// NTFS 3.1 lays out a 1 KB file record: the header with its update
// sequence array (56 bytes), $STANDARD_INFORMATION (24-byte header, 72-byte
// value), $FILE_NAME (24-byte header, 66 bytes and the name in UTF-16), a
// $SECURITY_DESCRIPTOR of 80 bytes that ntfs-3g gives every file and folder
// it creates, the unnamed $DATA attribute's 24-byte header, and the 8 bytes
// that end the attribute list. Attributes are aligned to 8 bytes. Measured
// on volumes of mkntfs written through ntfs-3g: a file with a name of 10
// units stays in its record up to 648 bytes.
constexpr std::uint64_t kNtfsRecordHeader = 56;
constexpr std::uint64_t kNtfsStandardInformation = 24 + 72;
constexpr std::uint64_t kNtfsResidentHeader = 24;
constexpr std::uint64_t kNtfsFileNameValue = 66;
constexpr std::uint64_t kNtfsSecurityDescriptor = 80;
constexpr std::uint64_t kNtfsRecordEnd = 8;

// An index entry of a folder: 16 bytes before the key, the key a
// $FILE_NAME value.
std::uint64_t NtfsIndexEntryBytes(std::uint32_t nameUnits) {
  return 16 + Align8(kNtfsFileNameValue + 2 * std::uint64_t{nameUnits});
}

// What a folder's record leaves for index entries in its $INDEX_ROOT, for
// a folder name of about ten units. Measured on ntfs-3g: a folder named
// with 2 units keeps entries of up to 488 bytes in its record (its root
// value of 536 bytes with the root's and node's headers and the closing
// entry, 16 each), and every 8 bytes more of its own $FILE_NAME leave 8
// fewer; ntfs-3g moves the entries out well before the record is full.
constexpr std::uint64_t kNtfsIndexRootRoom =
    488 - (Align8(kNtfsFileNameValue + 2 * 10) - Align8(kNtfsFileNameValue + 2 * 2));
// An index block: 4 KB whatever the cluster size, of which its header,
// update sequence array and closing entry leave this much for entries.
constexpr std::uint64_t kNtfsIndexBlock = 4096;
constexpr std::uint64_t kNtfsIndexBlockRoom = kNtfsIndexBlock - 64 - 16;

// How full the blocks of a large folder are on average, after entries
// arrived in no particular order (a copy lists its source in hash order):
// ext4's hashed leaves about 70 %, ntfs-3g's index blocks about half, as
// measured on folders of a few thousand entries.
constexpr std::uint64_t kExt4FillPercent = 70;
constexpr std::uint64_t kNtfsFillPercent = 50;

// The blocks of `room` bytes that `bytes` of entries fill at `fill` percent.
std::uint64_t TreeNodes(std::uint64_t bytes, std::uint64_t room, std::uint64_t fill) {
  return (bytes * 100 + room * fill - 1) / (room * fill);
}

std::uint64_t Ext4FolderBytes(std::uint64_t units, std::uint64_t block) {
  const std::uint64_t bytes = units * 4;
  if (bytes <= block) return block;
  // An indexed folder: a root block, leaves filled by hash order, and a
  // level of index blocks once the root holds no more leaf pointers.
  const std::uint64_t leaves =
      std::max<std::uint64_t>(2, TreeNodes(bytes, block, kExt4FillPercent));
  const std::uint64_t rootPointers = (block - 32) / 8;
  const std::uint64_t pointers = block / 8 - 1;
  const std::uint64_t inner = leaves <= rootPointers ? 0 : (leaves + pointers - 1) / pointers;
  return (1 + leaves + inner) * block;
}

std::uint64_t NtfsFolderBytes(std::uint64_t units, std::uint64_t clusterBytes) {
  const std::uint64_t bytes = units * 8;
  if (bytes <= kNtfsIndexRootRoom) return kNtfsRecordBytes;
  std::uint64_t blocks = TreeNodes(bytes, kNtfsIndexBlockRoom, kNtfsFillPercent);
  // Each leaf leaves a separating entry in the level above, of a name of
  // about 20 units with its 8-byte pointer; the root holds a few, and what
  // it cannot takes blocks of its own.
  const std::uint64_t upper = blocks * (NtfsIndexEntryBytes(20) + 8);
  if (blocks > 1 && upper > kNtfsIndexRootRoom) {
    blocks += TreeNodes(upper, kNtfsIndexBlockRoom, kNtfsFillPercent);
  }
  return kNtfsRecordBytes + RoundUp(blocks * kNtfsIndexBlock, clusterBytes);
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

}  // namespace

VolumeFormat FormatOfMount(QByteArrayView type) {
  if (type == "ntfs" || type == "ntfs3") return VolumeFormat::kNtfs;
  if (type == "vfat" || type == "msdos") return VolumeFormat::kFat32;
  if (type == "exfat") return VolumeFormat::kExfat;
  if (type == "ext4") return VolumeFormat::kExt4;
  return VolumeFormat::kOther;
}

std::uint32_t NameUnits(std::string_view hostName) {
  // Most names are ASCII, a unit a byte: no decoding for them.
  if (std::all_of(hostName.begin(), hostName.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return static_cast<std::uint32_t>(hostName.size());
  }
  return static_cast<std::uint32_t>(
      QString::fromUtf8(hostName.data(), static_cast<qsizetype>(hostName.size())).size());
}

std::int64_t NtfsResidentLimit(std::uint32_t nameUnits) {
  const std::uint64_t used =
      kNtfsRecordHeader + kNtfsStandardInformation + kNtfsResidentHeader +
      Align8(kNtfsFileNameValue + 2 * std::uint64_t{nameUnits}) + kNtfsSecurityDescriptor +
      kNtfsResidentHeader + kNtfsRecordEnd;
  // A name of 255 units still leaves room; the value is aligned to 8 bytes
  // in the record, so the limit is a multiple of 8.
  return used >= kNtfsRecordBytes ? 0 : static_cast<std::int64_t>(kNtfsRecordBytes - used);
}

std::uint64_t FileBytes(VolumeFormat format, std::int64_t length, std::uint32_t nameUnits,
                        std::uint64_t clusterBytes) {
  if (format != VolumeFormat::kNtfs) return AllocatedBytes(length, clusterBytes);
  if (length <= NtfsResidentLimit(nameUnits)) return kNtfsRecordBytes;
  return kNtfsRecordBytes + AllocatedBytes(length, clusterBytes);
}

std::uint32_t EntryUnits(VolumeFormat format, std::string_view hostName) {
  switch (format) {
    case VolumeFormat::kFat32:
      return FitsShortName(hostName) ? 1 : 1 + (NameUnits(hostName) + 12) / 13;
    case VolumeFormat::kExfat:
      return 2 + (NameUnits(hostName) + 14) / 15;
    case VolumeFormat::kExt4:
      return static_cast<std::uint32_t>((8 + hostName.size() + 3) / 4);
    case VolumeFormat::kNtfs:
      return static_cast<std::uint32_t>(NtfsIndexEntryBytes(NameUnits(hostName)) / 8);
    case VolumeFormat::kOther:
      break;
  }
  return 0;
}

std::uint32_t FolderOwnUnits(VolumeFormat format, bool root) {
  switch (format) {
    case VolumeFormat::kFat32:
      return root ? 0 : 2;
    case VolumeFormat::kExfat:
      return root ? 3 : 0;
    case VolumeFormat::kExt4:
      return 6;
    case VolumeFormat::kNtfs:
    case VolumeFormat::kOther:
      break;
  }
  return 0;
}

std::uint64_t FolderBytes(VolumeFormat format, std::uint64_t units, std::uint64_t clusterBytes) {
  switch (format) {
    case VolumeFormat::kFat32:
    case VolumeFormat::kExfat:
      return RoundUp(std::max<std::uint64_t>(units, 1) * 32, clusterBytes);
    case VolumeFormat::kExt4:
      return Ext4FolderBytes(units, clusterBytes);
    case VolumeFormat::kNtfs:
      return NtfsFolderBytes(units, clusterBytes);
    case VolumeFormat::kOther:
      break;
  }
  return 0;
}

AllocationTotals::AllocationTotals(VolumeFormat format, std::vector<std::uint64_t> clusterSizes)
    : format_(format),
      sizes_(std::move(clusterSizes)),
      files_(sizes_.size(), 0),
      folders_(sizes_.size(), 0) {}

void AllocationTotals::AddFile(std::int64_t length, std::uint32_t nameUnits) {
  if (length > 0) net_ += static_cast<std::uint64_t>(length);
  if (format_ == VolumeFormat::kNtfs && length <= NtfsResidentLimit(nameUnits)) ++resident_;
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    files_[i] += FileBytes(format_, length, nameUnits, sizes_[i]);
  }
}

void AllocationTotals::AddFolder(std::uint64_t units) {
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    folders_[i] += FolderBytes(format_, units, sizes_[i]);
  }
}

void AllocationTotals::AddFoldersOf(const PathList& files) {
  if (format_ == VolumeFormat::kOther) return;
  std::vector<std::uint64_t> units(files.FolderCount(), 0);
  for (PathList::FolderId folder = 0; folder < files.FolderCount(); ++folder) {
    if (!files.IsRoot(folder)) {
      units[files.FolderParent(folder)] += EntryUnits(format_, files.FolderName(folder));
    }
  }
  PathList::Cursor cursor(files);
  while (cursor.Next()) units[cursor.Folder()] += EntryUnits(format_, cursor.HostName());
  for (PathList::FolderId folder = 0; folder < files.FolderCount(); ++folder) {
    AddFolder(units[folder] + FolderOwnUnits(format_, files.IsRoot(folder)));
  }
}

ExactBytes AllocationTotals::SlackAt(std::size_t i) const {
  const ExactBytes allocated = AllocatedAt(i);
  return allocated > net_ ? allocated - net_ : 0;
}

double AllocationTotals::SlackPercentAt(std::size_t i) const {
  const ExactBytes allocated = AllocatedAt(i);
  if (allocated == 0) return 0.0;
  return static_cast<double>(SlackAt(i)) / static_cast<double>(allocated) * 100.0;
}

}  // namespace analysis
