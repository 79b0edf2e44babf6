// A share that answers slowly: mirrors a folder tree read-only through
// FUSE and holds back each request it answers (lookups, attribute queries,
// folder opens, listings, closes) by a fixed delay, as a network share
// does. Attributes and names are not cached by the kernel, so every query
// reaches it. Many requests are answered at once, each after its delay.
//
//   clustomat_slowshare SOURCE MOUNTPOINT DELAY_US [fuse options...]
//
// Runs in the foreground until it is unmounted or gets SIGTERM (then it
// unmounts). Once mounted it writes "mounted" and a line break to
// descriptor 3 when that is open, for the benchmark to wait on.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string source;
long delayMicroseconds = 0;

void Delay() {
  if (delayMicroseconds <= 0) return;
  timespec wait{delayMicroseconds / 1000000, (delayMicroseconds % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::string Real(const char* path) { return source + path; }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  // A listing that carries attributes would spare the queries a share
  // without it has to answer one by one.
  connection->want &= ~FUSE_CAP_READDIRPLUS;
  // Tell the benchmark that the mount stands.
  if (write(3, "mounted\n", 8) == 8) close(3);
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  Delay();
  return lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  Delay();
  const ssize_t length = readlink(Real(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info*) {
  Delay();
  struct stat st {};
  if (lstat(Real(path).c_str(), &st) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Delay();
  DIR* folder = opendir(Real(path).c_str());
  if (folder == nullptr) return -errno;
  while (const dirent* entry = readdir(folder)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(folder);
  return 0;
}

int ReleaseDir(const char*, fuse_file_info*) {
  Delay();
  return 0;
}

int StatFs(const char* path, struct statvfs* st) {
  Delay();
  return statvfs(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_US [fuse options...]\n", argv[0]);
    return 2;
  }
  char resolved[PATH_MAX];
  if (realpath(argv[1], resolved) == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  source = resolved;
  delayMicroseconds = std::strtol(argv[3], nullptr, 10);

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.statfs = StatFs;

  // Foreground, many threads, read-only; the caller's options follow.
  std::vector<char*> arguments{argv[0], argv[2], const_cast<char*>("-f"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("ro,max_threads=64,fsname=clustomat-slowshare")};
  for (int each = 4; each < argc; ++each) arguments.push_back(argv[each]);
  return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
