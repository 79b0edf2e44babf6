/*
 * Builds temporary folder trees for tests under one root, either in the usual temporary location
 * or in /dev/shm, and fills them with folders, files, sparse files, links and very deep folder
 * chains, all named by paths relative to that root. Deep chains are created and later removed one
 * folder at a time through directory descriptors, so no full path is ever used. The destructor
 * removes the recorded chains first and then the rest of the tree by bytes.
 */
#include "support/TempTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Empty when /dev/shm cannot be written to and entered, which makes the caller keep its ordinary
// temporary folder.
QString MemoryTemplate() {
  const QString shm = QStringLiteral("/dev/shm");
  if (::access("/dev/shm", W_OK | X_OK) != 0) return QString();
  return shm + QStringLiteral("/clustomat-test-XXXXXX");
}

}  // namespace

TempTree::TempTree() : root_(dir_.path().toStdString()) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

// The in-memory folder replaces dir_ only when it was created, so a missing or unwritable /dev/shm
// falls back to the ordinary location instead of failing.
TempTree::TempTree(InMemory) {
  if (const QString pattern = MemoryTemplate(); !pattern.isEmpty()) {
    QTemporaryDir inMemory(pattern);
    if (inMemory.isValid()) dir_.swap(inMemory);
  }
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
  root_ = dir_.path().toStdString();
}

TempTree::~TempTree() {
  // Paths into a deep chain are too long for the temporary folder's own
  // removal: climb out of each chain through ".." and remove it from below.
  for (const Chain& chain : chains_) {
    // Walk down from the chain's start one name at a time with openat, never through a long path.
    int fd = ::open(Path(chain.relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < chain.depth; ++level) {
      const int next = ::openat(fd, chain.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
    }
    // On the way up each level deletes its file, moves to the parent through "..", and removes the
    // folder just left; a failed open stops here and leaves what remains to remove_all.
    for (int level = chain.depth; fd >= 0 && level > 0; --level) {
      ::unlinkat(fd, (chain.name + ".txt").c_str(), 0);
      const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = up;
      if (fd >= 0) ::unlinkat(fd, chain.name.c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0) ::close(fd);
  }
  // By bytes: the temporary folder's own removal goes through text and
  // leaves names behind that are not UTF-8.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TempTree::AddDeepChain(const std::string& relative, int depth, const std::string& name,
                            int fileLength) {
  AddFolder(relative);
  // Recorded before building, so the destructor also clears a chain that fails halfway.
  chains_.push_back({relative, name, depth});
  const std::string fileName = name + ".txt";
  int fd = ::open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // With depth 3 and name "d" this makes relative/d/d.txt, relative/d/d/d.txt and
  // relative/d/d/d/d.txt, each file fileLength bytes long.
  for (int level = 0; fd >= 0 && level < depth; ++level) {
    int next = -1;
    if (::mkdirat(fd, name.c_str(), 0755) == 0) {
      next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ::close(fd);
    fd = next;
    if (fd < 0) break;
    const int file = ::openat(fd, fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // A failed create or resize sets fd to -1, which ends the loop and leads to the throw.
    if (file < 0 || ::ftruncate(file, fileLength) != 0) {
      ::close(fd);
      fd = -1;
    }
    if (file >= 0) ::close(file);
  }
  if (fd < 0) throw std::runtime_error("cannot build the deep chain in " + Path(relative));
  ::close(fd);
}

std::string TempTree::Path(const std::string& relative) const {
  // An empty relative path names the root itself.
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::AddFolder(const std::string& relative) { fs::create_directories(Path(relative)); }

void TempTree::AddFile(const std::string& relative, const QByteArray& content) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.constData(), content.size());
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempTree::AddSparseFile(const std::string& relative, std::int64_t length) {
  // The file is made empty first, then only its length is extended, so no bytes are written.
  AddFile(relative);
  fs::resize_file(Path(relative), static_cast<std::uintmax_t>(length));
}

void TempTree::AddSymlink(const std::string& relative, const std::string& target) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

void TempTree::AddHardLink(const std::string& relative, const std::string& existing) {
  const fs::path path(Path(relative));
  fs::create_directories(path.parent_path());
  fs::create_hard_link(Path(existing), path);
}

}  // namespace testsupport
