// The floor for one core: the least a program must do to learn every file's
// length. Lists each folder with getdents64 and asks one fstatat per file,
// depth first, folders opened relative to their parent. Skips names that
// begin with a dot, with all below such a folder, as the program's scan
// does, so that its counts can be checked against the same figures.
//
//   clustomat_walker FOLDER
//
// Prints "files=N bytes=M" and exits 0, or names the failure and exits 1.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Linux's record of one folder entry, as getdents64 fills it in.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool Walk(int folder, const char* path, Totals& totals) {
  // One buffer per level: the walk is at most as deep as the tree.
  alignas(8) char buffer[32768];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (got < 0) {
      std::fprintf(stderr, "getdents64 %s: %s\n", path, std::strerror(errno));
      return false;
    }
    if (got == 0) return true;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      unsigned char type = entry->d_type;
      struct stat status;
      if (type != DT_DIR) {
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          std::fprintf(stderr, "fstatat %s/%s: %s\n", path, entry->d_name, std::strerror(errno));
          return false;
        }
        if (!S_ISDIR(status.st_mode)) {
          totals.files += 1;
          totals.bytes += static_cast<std::uint64_t>(status.st_size);
          continue;
        }
      }
      const int child =
          ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        std::fprintf(stderr, "open %s/%s: %s\n", path, entry->d_name, std::strerror(errno));
        return false;
      }
      const bool ok = Walk(child, entry->d_name, totals);
      ::close(child);
      if (!ok) return false;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: clustomat_walker FOLDER\n");
    return 2;
  }
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::fprintf(stderr, "open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  Totals totals;
  const bool ok = Walk(root, argv[1], totals);
  ::close(root);
  if (!ok) return 1;
  std::printf("files=%" PRIu64 " bytes=%" PRIu64 "\n", totals.files, totals.bytes);
  return 0;
}
