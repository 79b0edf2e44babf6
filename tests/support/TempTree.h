#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fixture tree in a fresh temporary folder, removed with the object.
// Paths are relative to the tree's root and use '/'; parent folders are
// created as needed.
class TempTree {
 public:
  TempTree();
  // A tree kept in memory (in /dev/shm where it may be written, else as
  // above), for trees of many folders: on a disk that discards freed blocks
  // at once, removing 20,000 folders takes minutes.
  struct InMemory {};
  explicit TempTree(InMemory);
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's absolute host path, without a trailing slash.
  const std::string& Root() const { return root_; }
  // The absolute host path of `relative`.
  std::string Path(const std::string& relative) const;

  // Creates a folder (and its parents).
  void AddFolder(const std::string& relative);
  // Creates a file with `content`.
  void AddFile(const std::string& relative, const QByteArray& content = {});
  // Creates a sparse file of `length` bytes that takes almost no disk.
  void AddSparseFile(const std::string& relative, std::int64_t length);
  // Creates a symbolic link at `relative` pointing to `target`.
  void AddSymlink(const std::string& relative, const std::string& target);
  // Creates a hard link at `relative` to the existing `existing`.
  void AddHardLink(const std::string& relative, const std::string& existing);
  // Creates `depth` nested folders named `name` inside the existing folder
  // `relative`, each holding a file `name`.txt of `fileLength` bytes, with
  // calls relative to open folders, so the chain may be far longer than
  // PATH_MAX. The tree removes it again the same way.
  void AddDeepChain(const std::string& relative, int depth, const std::string& name,
                    int fileLength);

 private:
  struct Chain {
    std::string relative;
    std::string name;
    int depth;
  };
  std::vector<Chain> chains_;
  QTemporaryDir dir_;
  std::string root_;
};

}  // namespace testsupport
