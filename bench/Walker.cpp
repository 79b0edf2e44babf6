// The floor: the least a program must do to learn every file's length.
// Lists each folder with getdents64 and asks one fstatat per file, folders
// opened relative to their parent. Skips names that begin with a dot, with
// all below such a folder, as the program's scan does, so that its counts
// can be checked against the same figures.
//
//   clustomat_walker [--threads N] FOLDER
//
// One thread (the default) walks depth first on one core. With N above 1,
// N threads take folders from one shared stack, each listing a whole
// folder: N requests in flight at most, nothing else. A folder stays open
// while folders found in it wait on the stack, so that they are opened
// relative to it; the stack is taken from its top, which keeps those few.
//
// Prints "files=N bytes=M" and exits 0, or names the failure and exits 1.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

constexpr std::size_t kBufferBytes = 32768;

// Lists the open `folder`: each file's length into `totals`, each
// sub-folder's name to `subfolder(name)`. False after naming a failure.
template <typename Subfolder>
bool ListFolder(int folder, const char* path, char* buffer, Totals& totals,
                Subfolder&& subfolder) {
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folder, buffer, kBufferBytes);
    if (got < 0) {
      std::fprintf(stderr, "getdents64 %s: %s\n", path, std::strerror(errno));
      return false;
    }
    if (got == 0) return true;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      if (entry->d_type != DT_DIR) {
        struct stat status;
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
      if (!subfolder(entry->d_name)) return false;
    }
  }
}

int OpenBelow(int folder, const char* path, const char* name) {
  const int child = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (child < 0) std::fprintf(stderr, "open %s/%s: %s\n", path, name, std::strerror(errno));
  return child;
}

// One thread, depth first; one buffer per level: the walk is at most as
// deep as the tree.
bool Walk(int folder, const char* path, Totals& totals) {
  alignas(8) char buffer[kBufferBytes];
  return ListFolder(folder, path, buffer, totals, [&](const char* name) {
    const int child = OpenBelow(folder, path, name);
    if (child < 0) return false;
    const bool ok = Walk(child, name, totals);
    ::close(child);
    return ok;
  });
}

// An open folder, closed once no folder found in it waits any more.
struct OpenFolder {
  explicit OpenFolder(int descriptor) : fd(descriptor) {}
  ~OpenFolder() { ::close(fd); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd;
};

struct Waiting {
  std::shared_ptr<OpenFolder> parent;
  std::string name;
};

class ParallelWalk {
 public:
  ParallelWalk(int root, std::size_t threads) {
    stack_.push_back({nullptr, {}});
    root_ = root;
    std::vector<std::thread> pool;
    for (std::size_t each = 0; each < threads; ++each) pool.emplace_back([this] { Work(); });
    for (std::thread& thread : pool) thread.join();
  }

  bool Ok() const { return !failed_; }
  Totals Result() const { return {files_.load(), bytes_.load()}; }

 private:
  void Work() {
    std::vector<char> buffer(kBufferBytes);
    std::vector<std::string> found;
    Totals totals;
    for (;;) {
      Waiting next;
      {
        std::unique_lock lock(mutex_);
        wakes_.wait(lock, [this] { return !stack_.empty() || busy_ == 0 || failed_; });
        if (stack_.empty() || failed_) break;
        next = std::move(stack_.back());
        stack_.pop_back();
        ++busy_;
      }
      const bool ok = ListOne(next, buffer.data(), totals, found);
      std::lock_guard lock(mutex_);
      --busy_;
      if (!ok) failed_ = true;
      wakes_.notify_all();
    }
    files_ += totals.files;
    bytes_ += totals.bytes;
  }

  bool ListOne(Waiting& next, char* buffer, Totals& totals, std::vector<std::string>& found) {
    const int fd = next.parent ? OpenBelow(next.parent->fd, "", next.name.c_str()) : ::dup(root_);
    next.parent.reset();
    if (fd < 0) return false;
    auto folder = std::make_shared<OpenFolder>(fd);
    found.clear();
    if (!ListFolder(fd, next.name.c_str(), buffer, totals, [&found](const char* name) {
          found.emplace_back(name);
          return true;
        })) {
      return false;
    }
    if (found.empty()) return true;
    std::lock_guard lock(mutex_);
    for (std::string& name : found) stack_.push_back({folder, std::move(name)});
    return true;
  }

  int root_ = -1;
  std::mutex mutex_;
  std::condition_variable wakes_;
  std::vector<Waiting> stack_;
  std::size_t busy_ = 0;
  bool failed_ = false;
  std::atomic<std::uint64_t> files_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace

int main(int argc, char** argv) {
  long threads = 1;
  int at = 1;
  if (argc == 4 && std::strcmp(argv[1], "--threads") == 0) {
    char* end = nullptr;
    threads = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || threads < 1 || threads > 256) threads = 0;
    at = 3;
  }
  if (argc != at + 1 || threads == 0) {
    std::fprintf(stderr, "usage: clustomat_walker [--threads N] FOLDER\n");
    return 2;
  }
  const int root = ::open(argv[at], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::fprintf(stderr, "open %s: %s\n", argv[at], std::strerror(errno));
    return 1;
  }
  Totals totals;
  bool ok = true;
  if (threads == 1) {
    ok = Walk(root, argv[at], totals);
  } else {
    const ParallelWalk walk(root, static_cast<std::size_t>(threads));
    ok = walk.Ok();
    totals = walk.Result();
  }
  ::close(root);
  if (!ok) return 1;
  std::printf("files=%" PRIu64 " bytes=%" PRIu64 "\n", totals.files, totals.bytes);
  return 0;
}
