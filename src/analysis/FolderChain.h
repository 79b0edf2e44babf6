#pragma once

#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
#include "analysis/RunRoot.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// Opens the folders of a PathList one after another, each relative to an
// open descriptor of its parent and never following a link, so that a
// folder at any depth is reached without a path longer than PATH_MAX. The
// list's root is never opened by its path: the chain starts from a
// duplicate of the run's root descriptor.
//
// The chain of open folders from the root down to the last one entered is
// kept, but with a bounded number of descriptors: the deepest levels and a
// few evenly spaced ancestors stay open, the others are closed and opened
// again from the nearest open ancestor when needed. A folder opened again by
// name must be the folder it was (device and inode as when the chain first
// opened it, or as the list noted when the scan listed it); one that is not
// is reported as changed, never entered.
//
// When the system refuses a descriptor (EMFILE, ENFILE), the chain gives
// back all it can, tells the run's other chains through the RunRoot to do
// the same, and tries again for a while before it gives the error. Every
// descriptor is closed when the chain is destroyed, however the caller's
// work ends.
//
// One chain serves one thread; the file system it calls keeps no state.
class FolderChain {
 public:
  // Folders other than `list`'s root must be on the root's volume unless
  // `crossVolumes`. The chain holds at most `maxOpen` descriptors at any
  // moment (kMinChainDescriptors at least; RunRoot::DescriptorsPerChain
  // tells a chain's share). `fileSystem`, `list` and `root` are not owned;
  // all must outlive the chain, and `list` may grow but not be reset
  // meanwhile.
  FolderChain(platform::FileSystem& fileSystem, const PathList& list, const RunRoot& root,
              bool crossVolumes, std::size_t maxOpen = kMaxChainDescriptors);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // An open descriptor of `folder`, owned by the chain and valid until the
  // next Enter or the chain's end; or -errno when it or a folder above it
  // cannot be opened (see FileSystem::OpenFolderAt; -EXDEV for another
  // volume), -kFolderChanged when it or a folder above it is no longer the
  // folder that stood under its name, -EXDEV too for a folder below another
  // root of `list` than `root`'s.
  int Enter(PathList::FolderId folder);

  // The stamp of the folder the last successful Enter returned.
  const platform::FolderStamp& Stamp() const { return levels_.back().stamp; }

  // How many descriptors the chain holds now, and may hold at most.
  std::size_t OpenCount() const { return open_; }
  std::size_t MaxOpen() const { return maxOpen_; }
  // Lets the chain hold up to `maxOpen` descriptors from now on, when that
  // is more than MaxOpen() and the run has not run out of descriptors: the
  // share of chains that ended comes back to one that goes on.
  void Widen(std::size_t maxOpen);
  // How many folders the chain has opened by name since it was made (the
  // root's duplicates not counted): what reaching its folders cost.
  std::uint64_t Opens() const { return opens_; }

 private:
  struct Level {
    PathList::FolderId id;
    int fd;
    platform::FolderStamp stamp;
  };

  void SetLimit(std::size_t maxOpen);
  void Truncate(std::size_t size);
  void Close(std::size_t level);
  int EnsureOpen(std::size_t level);
  // Opens `id` below the open level `parent`. With `stamp`, fills it and
  // refuses a folder whose stamp is not `expected` (when given).
  int OpenLevel(std::size_t parent, PathList::FolderId id, const platform::FolderStamp* expected,
                platform::FolderStamp* stamp);
  template <typename Opener>
  int OpenRetrying(std::size_t busy, Opener&& opener);
  void Shed(std::size_t busy);
  bool Kept(std::size_t level) const;
  void Trim();

  platform::FileSystem& fileSystem_;
  const PathList& list_;
  const RunRoot& root_;
  bool crossVolumes_;
  std::vector<Level> levels_;
  std::vector<PathList::FolderId> wanted_;
  std::size_t open_ = 0;
  std::size_t maxOpen_ = 0;
  std::uint64_t opens_ = 0;
  std::size_t window_ = 0;
  std::size_t checkpoints_ = 0;
  std::size_t stride_;
};

}  // namespace analysis
