#pragma once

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
  kFolder,   // a folder on the same volume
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
};

// The file system as the analysis reaches it: host folders and host names,
// so that a scan resolves a folder's path once and not again for every
// entry. Tests put their own implementation in its place to inject faults.
class FileSystem {
 public:
  using Visitor = std::function<void(std::string_view name, EntryKind kind)>;

  virtual ~FileSystem() = default;

  // Calls `visit` for each entry of the absolute host folder `folder`, in the
  // order the system yields them, without "." and "..". Folders that are
  // mount points of another volume are left out. An entry is reported as
  // kUnknown whenever the listing cannot tell its kind without a query,
  // including every entry of a folder that can be read but not searched.
  // Throws RuntimeError 76 for a missing folder, 75 when access is refused.
  virtual void ListFolder(const std::string& folder, const Visitor& visit) = 0;

  // The status of entry `name` of the absolute host folder `folder`, never
  // following a link. Throws RuntimeError 75 when access is refused, 53 when
  // the entry does not exist, 76 when the folder does not.
  virtual EntryStatus QueryEntry(const std::string& folder, std::string_view name) = 0;
};

// The status of the entry at the absolute host path `path`, never following
// a link; the hidden bit comes from the path's last component. Throws
// RuntimeError 75 when access is refused, 53 when the entry does not exist,
// 76 when a folder on the way does not.
EntryStatus QueryPath(const std::string& path);

// The real file system through POSIX: lists with getdents64 on the folder's
// descriptor and d_type, and queries with fstatat relative to the most
// recently used folder, which it keeps open. Not for use from several
// threads at once.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  void ListFolder(const std::string& folder, const Visitor& visit) override;
  EntryStatus QueryEntry(const std::string& folder, std::string_view name) override;

 private:
  struct OpenFolder;
  std::unique_ptr<OpenFolder> cached_;
};

}  // namespace platform
