#include "platform/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr mode_t kRunFolderMode = 0700;

// Whether the name `name` in the folder `parent` still leads to the open
// folder `folder`, and not to one another process put there since.
bool NameLeadsTo(int parent, const std::string& name, int folder) {
  struct stat byName {};
  struct stat opened {};
  return ::fstatat(parent, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(folder, &opened) == 0 && byName.st_dev == opened.st_dev &&
         byName.st_ino == opened.st_ino;
}

// The names in the open folder `folder` that begin with `prefix` (all for
// an empty one), without "." and "..".
std::vector<std::string> NamesIn(int folder, std::string_view prefix) {
  std::vector<std::string> names;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !name.starts_with(prefix)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Empties the open folder `folder` (its files, links and empty folders:
// nothing the run's helper makes goes deeper) and removes its name from
// `parent` while that name still leads to it.
void Remove(int parent, const std::string& name, int folder) {
  for (const std::string& entry : NamesIn(folder, {})) {
    if (::unlinkat(folder, entry.c_str(), 0) != 0 && errno == EISDIR) {
      ::unlinkat(folder, entry.c_str(), AT_REMOVEDIR);
    }
  }
  if (NameLeadsTo(parent, name, folder)) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

RunFolder::RunFolder(int parent, std::string name, std::string path, int folder)
    : parent_(parent),
      name_(std::move(name)),
      path_(std::move(path)),
      folder_(folder),
      files_(std::make_unique<SharedFolder>(folder)) {}

RunFolder::~RunFolder() {
  Remove(parent_, name_, folder_);
  // Closing the folder releases its lock, after it is gone.
  files_.reset();
  ::close(parent_);
}

std::unique_ptr<RunFolder> RunFolder::Make(const std::string& parent, const std::string& prefix,
                                           int& error) {
  const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    error = errno;
    return nullptr;
  }
  error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name =
        prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36).toStdString();
    if (::mkdirat(parentFd, name.c_str(), kRunFolderMode) != 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    // Until the folder is locked below, a RemoveStale of another run of the
    // user takes it for the folder of a dead run and may remove it: then
    // the name is gone (ENOENT), and another name is tried.
    // The umask may have taken the owner's own rights, without which the
    // folder could not even be opened.
    if (::fchmodat(parentFd, name.c_str(), kRunFolderMode, 0) != 0) {
      error = errno;
      if (error == ENOENT) continue;
      ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
      break;
    }
    const int folder = ::openat(parentFd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
      error = errno;
      if (error == ENOENT) continue;
      ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
      break;
    }
    // In a folder anyone may write to without the sticky bit, another user
    // can put a folder of his own under the name before it is opened.
    struct stat opened {};
    if (::fstat(folder, &opened) != 0 || opened.st_uid != ::geteuid()) {
      ::close(folder);
      continue;
    }
    // Held for the folder's life: RemoveStale takes only folders whose
    // lock is free. Where the file system has no locks, RemoveStale cannot
    // take the folder either.
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A RemoveStale that met the folder before it was locked may have
    // removed it meanwhile: then another name.
    if (!NameLeadsTo(parentFd, name, folder)) {
      ::close(folder);
      continue;
    }
    const std::string path = parent.ends_with('/') ? parent + name : parent + '/' + name;
    return std::unique_ptr<RunFolder>(new RunFolder(parentFd, name, path, folder));
  }
  ::close(parentFd);
  return nullptr;
}

int RunFolder::RemoveStale(const std::string& parent, const std::string& prefix) {
  const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return 0;
  int removed = 0;
  for (const std::string& name : NamesIn(parentFd, prefix)) {
    const int folder = ::openat(parentFd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat st {};
    const bool stale = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() &&
                       ::flock(folder, LOCK_EX | LOCK_NB) == 0;
    if (stale && NameLeadsTo(parentFd, name, folder)) {
      Remove(parentFd, name, folder);
      ++removed;
    }
    ::close(folder);
  }
  ::close(parentFd);
  return removed;
}

}  // namespace platform
