#pragma once

#include "analysis/PathList.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <vector>

namespace analysis {

// Opens the folders of a PathList one after another, each relative to an
// open descriptor of its parent and never following a link, so that a
// folder at any depth is reached without a path longer than PATH_MAX.
//
// The chain of open folders from the root down to the last one entered is
// kept, but with a bounded number of descriptors: the deepest levels and a
// few evenly spaced ancestors stay open, the others are closed and opened
// again from the nearest open ancestor when needed. A tree 100,000 folders
// deep takes a few dozen descriptors. Every descriptor is closed when the
// chain is destroyed, however the caller's work ends.
//
// One chain serves one thread; the file system it calls keeps no state.
class FolderChain {
 public:
  // Folders other than `list`'s roots must be on their root's volume
  // unless `crossVolumes`. Neither `fileSystem` nor `list` is owned; both
  // must outlive the chain, and `list` may grow but not be reset meanwhile.
  FolderChain(platform::FileSystem& fileSystem, const PathList& list, bool crossVolumes);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // An open descriptor of `folder`, owned by the chain and valid until the
  // next Enter or the chain's end; or -errno when it or a folder above it
  // cannot be opened (see FileSystem::OpenFolderAt; -EXDEV for another
  // volume).
  int Enter(PathList::FolderId folder);

  // How many descriptors the chain holds now.
  std::size_t OpenCount() const;

 private:
  struct Level {
    PathList::FolderId id;
    int fd;
  };

  void Truncate(std::size_t size);
  int EnsureOpen(std::size_t level);
  bool Kept(std::size_t level) const;
  void Trim();

  platform::FileSystem& fileSystem_;
  const PathList& list_;
  bool crossVolumes_;
  platform::VolumeId volume_;
  std::vector<Level> levels_;
  std::vector<PathList::FolderId> wanted_;
  std::size_t stride_;
};

}  // namespace analysis
