#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace testsupport {

// A fixture tree in a fresh temporary folder, removed with the object.
// Paths are relative to the tree's root and use '/'; parent folders are
// created as needed.
class TempTree {
 public:
  TempTree();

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

 private:
  QTemporaryDir dir_;
  std::string root_;
};

}  // namespace testsupport
