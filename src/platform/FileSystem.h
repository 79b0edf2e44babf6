#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// File attribute bits, as the program's folder listings and attribute
// queries report them.
enum Attribute : std::uint32_t {
  kAttrNormal = 0,
  kAttrReadOnly = 1,   // the owner may not write
  kAttrHidden = 2,     // the name begins with a dot
  kAttrSystem = 4,     // never set on Linux
  kAttrVolume = 8,     // never set on Linux
  kAttrDirectory = 16,
  kAttrArchive = 32,   // a regular file
};

// What a folder listing knows of an entry without querying it.
enum class EntryKind : std::uint8_t {
  kUnknown,  // ask QueryEntry
  kFile,     // anything that is not a folder: regular file, link, device...
  kFolder,   // a folder (ListFolder: only one on the same volume)
};

// An entry's attributes, length and identity. A symbolic link is described
// as itself: a file whose length is the link's own length. A folder's length
// is 0.
struct EntryStatus {
  std::uint32_t attributes = kAttrNormal;
  std::int64_t length = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t linkCount = 1;
  // What the file takes on its disk (st_blocks * 512): less than `length`
  // for sparse or compressed files, more for preallocated ones.
  std::uint64_t diskBytes = 0;
};

// Which mounted volume a folder belongs to. Two folders are on the same
// volume when their mount ids match, as the kernel sees a mount crossing: a
// bind mount of the same file system has the same device but its own mount
// id, while the subvolumes inside one btrfs mount share the mount id though
// their devices differ. `mountId` is 0 where the kernel does not report it;
// the device decides then.
struct VolumeId {
  std::uint64_t device = 0;
  std::uint64_t mountId = 0;
  bool operator==(const VolumeId&) const = default;
};

// Which folder an open descriptor stands for. A folder opened again by name
// is the same folder only when both numbers match; a folder renamed away
// and another put in its place differ in the inode at least.
struct FolderStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderStamp&) const = default;
};

// The file system as the analysis reaches it, folder by folder through open
// descriptors, so that depth is limited by memory and not by PATH_MAX and a
// folder swapped for a link is never entered. Every routine takes and returns
// plain data, reports failures as errno values instead of throwing, and keeps
// no state between calls, so one object may serve several threads at once.
// Tests put their own implementation in its place to inject faults.
class FileSystem {
 public:
  using Visitor = std::function<void(std::string_view name, EntryKind kind)>;

  virtual ~FileSystem() = default;

  // Opens the folder at the absolute host path `path` and tells its volume.
  // Links on the way are resolved once, here (a drive's root may be a link
  // to where its files are); the folder they lead to is then opened without
  // following a link and must be a folder. A run opens its root this way
  // once and reaches everything through that descriptor. Returns the
  // descriptor, which the caller must give back with CloseFolder, or -errno.
  virtual int OpenRootFolder(const std::string& path, VolumeId& volume) = 0;

  // A second descriptor of the open folder `folder`, for another part of a
  // run; closed with CloseFolder. Returns it or -errno (-EMFILE, -ENFILE
  // when the descriptors are used up).
  virtual int DuplicateFolder(int folder);

  // How many more descriptors the process may open now: its limit less
  // those open; an estimate where the system does not tell what is open.
  virtual std::size_t FreeDescriptors();

  // Fills `stamp` for the open folder `folder`. Returns 0 or the errno of
  // the failed query.
  virtual int StampFolder(int folder, FolderStamp& stamp);

  // The file system type of the mount holding the open folder `folder`, as
  // platform::MountedFileSystemType names it ("ext4", "ntfs", "exfat" ...);
  // empty when it cannot be told.
  virtual std::string MountedType(int folder);

  // Opens the entry `name` of the open folder `parent` as a folder, never
  // following a link. With `sameVolume` (the volume `parent` lies on, as
  // for every folder reached from a root this way), the opened folder must
  // lie on that volume too. Returns the descriptor or -errno: -ENOENT for a
  // vanished entry, -ENOTDIR or -ELOOP for one that is no folder (a file, a
  // link), -EACCES/-EPERM for a refused one, -EXDEV for a folder on another
  // volume (a mount point, a bind mount), -EMFILE/-ENFILE when the
  // descriptors are used up.
  virtual int OpenFolderAt(int parent, std::string_view name, const VolumeId* sameVolume) = 0;

  // Calls `visit` for each entry of the open folder `folder`, in the order
  // the system yields them, without "." and "..". The listing goes on from
  // where the descriptor stands, which is the beginning for a folder just
  // opened: list each descriptor once (a run lists each folder once).
  // The kind comes from the listing alone (kFolder for every folder,
  // mount points included); kUnknown where the file system does not tell.
  // Returns 0, or the errno that ended the listing.
  virtual int ListFolderAt(int folder, const Visitor& visit) = 0;

  // Fills `status` for entry `name` of the open folder `folder`, never
  // following a link. Returns 0 or the errno of the failed query.
  virtual int QueryEntryAt(int folder, std::string_view name, EntryStatus& status) = 0;

  // Closes a descriptor from OpenRootFolder or OpenFolderAt.
  virtual void CloseFolder(int folder) = 0;
};

// The status of the entry at the absolute host path `path`, never following
// a link; the hidden bit comes from the path's last component. Throws
// RuntimeError 75 when access is refused, 53 when the entry does not exist,
// 76 when a folder on the way does not.
EntryStatus QueryPath(const std::string& path);

// The real file system through POSIX: opens folders with openat2, which
// refuses to cross a mount (openat and statx's mount id where the kernel
// lacks openat2 or a sandbox refuses it), lists with getdents64 and d_type, queries with
// fstatat and tells a root's volume with statx. The descriptor routines are
// safe to call from several threads at once; the path routines are not.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int OpenRootFolder(const std::string& path, VolumeId& volume) override;
  int OpenFolderAt(int parent, std::string_view name, const VolumeId* sameVolume) override;
  int ListFolderAt(int folder, const Visitor& visit) override;
  int QueryEntryAt(int folder, std::string_view name, EntryStatus& status) override;
  void CloseFolder(int folder) override;

  // Calls `visit` for each entry of the absolute host folder `folder`, in
  // the order the system yields them, without "." and "..". Folders that are
  // mount points of another volume are left out. An entry is reported as
  // kUnknown whenever the listing cannot tell its kind without a query,
  // including every entry of a folder that can be read but not searched.
  // Throws RuntimeError 76 for a missing folder, 75 when access is refused.
  void ListFolder(const std::string& folder, const Visitor& visit);

  // The status of entry `name` of the absolute host folder `folder`, never
  // following a link; keeps the most recently used folder open until the
  // next call or destruction. Throws RuntimeError 75 when access is
  // refused, 53 when the entry does not exist, 76 when the folder does not.
  EntryStatus QueryEntry(const std::string& folder, std::string_view name);

 private:
  struct OpenFolder;
  std::unique_ptr<OpenFolder> cached_;
};

}  // namespace platform
