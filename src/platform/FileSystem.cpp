#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/HostNames.h"
#include "platform/MountedType.h"

namespace platform {

namespace {

// The path as the user knows it, for error texts.
QString PathForMessage(std::string_view folder, std::string_view name = {}) {
  std::string path(folder);
  if (!name.empty()) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
  }
  if (!path.empty() && path.front() == '/') {
    try {
      return DriveMap::FromEnvironment().ToWinPath(path);
    } catch (const RuntimeError&) {
      // Fall through to the host spelling.
    }
  }
  return HostPathText(path);
}

bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

EntryStatus StatusFrom(const struct stat& st, std::string_view name) {
  EntryStatus status;
  if (S_ISDIR(st.st_mode)) {
    status.attributes = kAttrDirectory;
  } else {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) status.attributes = kAttrArchive;
    status.length = static_cast<std::int64_t>(st.st_size);
  }
  if (IsHiddenName(name)) status.attributes |= kAttrHidden;
  // A link's own mode always grants writing; only real entries can be
  // read-only.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) status.attributes |= kAttrReadOnly;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.linkCount = static_cast<std::uint64_t>(st.st_nlink);
  status.diskBytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
  return status;
}

// Owns a descriptor and closes it, so that every exit closes it once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Room for the records of one getdents64 call, on the stack so that a
// listing allocates nothing: a folder of a few hundred entries is read in
// one call, a larger one in several.
constexpr std::size_t kListingBufferSize = 32 * 1024;

int OpenFolderPath(const std::string& folder) {
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A host name as the system calls want it: on the stack, NUL-terminated.
// Returns false for a name no file system holds.
class CName {
 public:
  explicit CName(std::string_view name) : ok_(name.size() < sizeof buffer_) {
    if (!ok_) return;
    std::memcpy(buffer_, name.data(), name.size());
    buffer_[name.size()] = '\0';
  }
  bool Ok() const { return ok_; }
  const char* Get() const { return buffer_; }

 private:
  bool ok_;
  char buffer_[NAME_MAX + 1];
};

int VolumeOf(int fd, VolumeId& volume) {
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MNT_ID, &stx) != 0) {
    if (errno != ENOSYS && errno != EPERM) return errno;
    // A kernel or a sandbox without statx: the device alone must do.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    volume.device = static_cast<std::uint64_t>(st.st_dev);
    volume.mountId = 0;
    return 0;
  }
  if (!S_ISDIR(stx.stx_mode)) return ENOTDIR;
  // Coded as st_dev is, so that either query gives the same number.
  volume.device = static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
  volume.mountId = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
  return 0;
}

bool SameVolume(const VolumeId& a, const VolumeId& b) {
  if (a.mountId != 0 && b.mountId != 0) return a.mountId == b.mountId;
  return a.device == b.device;
}

}  // namespace

int FileSystem::DuplicateFolder(int folder) {
  const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? -errno : fd;
}

int FileSystem::StampFolder(int folder, FolderStamp& stamp) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return errno;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

std::string FileSystem::MountedType(int folder) {
  return MountedFileSystemType(folder).toStdString();
}

std::size_t FileSystem::FreeDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    limit.rlim_cur = 1 << 20;
  }
  // Descriptors are not handed out beyond the limit, so counting the open
  // ones is counting below it; the listing's own descriptor is one of them.
  std::size_t open = 0;
  if (DIR* folder = ::opendir("/proc/self/fd"); folder != nullptr) {
    while (const struct dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] != '.') ++open;
    }
    ::closedir(folder);
    if (open > 0) --open;
  } else {
    // No /proc: assume the standard streams and a few of the libraries'.
    open = 16;
  }
  const auto cap = static_cast<std::size_t>(limit.rlim_cur);
  return open < cap ? cap - open : 0;
}

int PosixFileSystem::OpenRootFolder(const std::string& path, VolumeId& volume) {
  // Links are resolved once; the folder found is opened without following
  // one, so the descriptor is the folder the path named at this moment.
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return -errno;
  const int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  if (const int error = VolumeOf(fd, volume); error != 0) {
    ::close(fd);
    return -error;
  }
  return fd;
}

int PosixFileSystem::OpenFolderAt(int parent, std::string_view name, const VolumeId* sameVolume) {
  const CName cName(name);
  if (!cName.Ok()) return -ENAMETOOLONG;
  // O_DIRECTORY refuses a FIFO or device before opening it, so nothing here
  // can block; O_NOFOLLOW refuses a link put in the folder's place.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (sameVolume == nullptr) {
    const int fd = ::openat(parent, cName.Get(), kFlags);
    return fd < 0 ? -errno : fd;
  }
  // The kernel refuses to cross into another mount while it opens, which
  // needs no query of the opened folder: a mount point of another volume
  // and a bind mount of the same one are both refused with EXDEV.
  // A kernel without it says so once (ENOSYS, or EINVAL before it knew the
  // flag); a sandbox whose filter predates the call refuses it with EPERM.
  // Either way every later folder goes straight to the fallback.
  static std::atomic<bool> noOpenat2{false};
  bool refused = false;
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = kFlags;
    how.resolve = RESOLVE_NO_XDEV;
    const long opened = ::syscall(SYS_openat2, parent, cName.Get(), &how, sizeof how);
    if (opened >= 0) return static_cast<int>(opened);
    if (errno == ENOSYS || errno == EINVAL) {
      noOpenat2.store(true, std::memory_order_relaxed);
    } else if (errno == EPERM) {
      // Only the fallback can tell a refused call from a refused folder.
      refused = true;
    } else {
      return -errno;
    }
  }

  // Open, then compare what was opened, so a swap after the open cannot
  // matter. The mount id decides as the kernel's own crossing check does:
  // a bind mount shares the device but not the mount id, a btrfs subvolume
  // the mount id but not the device.
  const int fd = ::openat(parent, cName.Get(), kFlags);
  if (fd < 0) return -errno;
  if (refused) noOpenat2.store(true, std::memory_order_relaxed);
  VolumeId volume;
  int error = VolumeOf(fd, volume);
  if (error == 0 && !SameVolume(volume, *sameVolume)) error = EXDEV;
  if (error != 0) {
    ::close(fd);
    return -error;
  }
  return fd;
}

int PosixFileSystem::ListFolderAt(int folder, const Visitor& visit) {
  alignas(struct dirent64) char buffer[kListingBufferSize];
  for (;;) {
    const ssize_t filled = ::getdents64(folder, buffer, sizeof buffer);
    if (filled < 0) return errno;
    if (filled == 0) return 0;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      const EntryKind kind = entry->d_type == DT_DIR       ? EntryKind::kFolder
                             : entry->d_type == DT_UNKNOWN ? EntryKind::kUnknown
                                                           : EntryKind::kFile;
      visit(name, kind);
    }
  }
}

int PosixFileSystem::QueryEntryAt(int folder, std::string_view name, EntryStatus& status) {
  const CName cName(name);
  if (!cName.Ok()) return ENAMETOOLONG;
  struct stat st {};
  if (::fstatat(folder, cName.Get(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  status = StatusFrom(st, name);
  return 0;
}

void PosixFileSystem::CloseFolder(int folder) {
  if (folder >= 0) ::close(folder);
}

struct PosixFileSystem::OpenFolder {
  std::string path;
  int fd = -1;

  ~OpenFolder() {
    if (fd >= 0) ::close(fd);
  }
};

PosixFileSystem::PosixFileSystem() = default;
PosixFileSystem::~PosixFileSystem() = default;

void PosixFileSystem::ListFolder(const std::string& folder, const Visitor& visit) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowErrno(errno, PathForMessage(folder), true);

  // Resolving "." needs search permission on the folder itself, so this one
  // call tells whether its entries can be queried and which volume it is on.
  struct stat self {};
  const bool searchable = ::fstatat(fd.Get(), ".", &self, 0) == 0;

  alignas(struct dirent64) char buffer[kListingBufferSize];
  for (;;) {
    const ssize_t filled = ::getdents64(fd.Get(), buffer, sizeof buffer);
    if (filled < 0) ThrowErrno(errno, PathForMessage(folder), true);
    if (filled == 0) break;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (!searchable) {
        visit(name, EntryKind::kUnknown);
        continue;
      }
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
        visit(name, EntryKind::kFile);
        continue;
      }
      // Folders are looked at once more, to leave out the mount points of
      // other volumes; d_type cannot tell those apart.
      struct stat st {};
      if (::fstatat(fd.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        visit(name, EntryKind::kUnknown);
        continue;
      }
      if (!S_ISDIR(st.st_mode)) {
        visit(name, EntryKind::kFile);
      } else if (st.st_dev == self.st_dev) {
        visit(name, EntryKind::kFolder);
      }
    }
  }
}

EntryStatus PosixFileSystem::QueryEntry(const std::string& folder, std::string_view name) {
  // The measuring run calls this for every file, folder after folder: keep
  // the folder open and copy the name to the stack, so nothing is allocated
  // while the folder stays the same.
  char buffer[PATH_MAX];
  if (name.size() >= sizeof buffer) ThrowErrno(ENAMETOOLONG, PathForMessage(folder, name));
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';

  for (int attempt = 0;; ++attempt) {
    if (!cached_ || cached_->fd < 0 || cached_->path != folder) {
      if (!cached_) cached_ = std::make_unique<OpenFolder>();
      if (cached_->fd >= 0) ::close(cached_->fd);
      cached_->path.clear();
      cached_->fd = OpenFolderPath(folder);
      if (cached_->fd < 0) ThrowErrno(errno, PathForMessage(folder), true);
      cached_->path = folder;
    }
    struct stat st {};
    if (::fstatat(cached_->fd, buffer, &st, AT_SYMLINK_NOFOLLOW) == 0) return StatusFrom(st, name);
    const int error = errno;
    if (error != ENOENT || attempt > 0) ThrowErrno(error, PathForMessage(folder, name));
    // The open folder may have been removed or replaced since it was opened;
    // look the path up afresh once before calling the entry missing.
    ::close(cached_->fd);
    cached_->fd = -1;
  }
}

EntryStatus QueryPath(const std::string& path) {
  struct stat st {};
  const std::size_t slash = path.find_last_of('/');
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT && slash != std::string::npos) {
      // Tell a missing entry from a missing folder on the way.
      const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
      struct stat parentStat {};
      const bool folderThere =
          ::stat(parent.c_str(), &parentStat) == 0 && S_ISDIR(parentStat.st_mode);
      ThrowErrno(error, PathForMessage(path), !folderThere);
    }
    ThrowErrno(error, PathForMessage(path));
  }
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  return StatusFrom(st, name);
}

}  // namespace platform
