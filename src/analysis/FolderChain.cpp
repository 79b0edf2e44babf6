#include "analysis/FolderChain.h"

namespace analysis {

namespace {

// The deepest levels stay open: a scan goes down one level at a time and
// back up a few.
constexpr std::size_t kWindow = 16;
// At most this many ancestors above the window stay open; their spacing
// doubles whenever the chain outgrows them.
constexpr std::size_t kMaxCheckpoints = 16;
constexpr std::size_t kFirstStride = 64;

}  // namespace

FolderChain::FolderChain(platform::FileSystem& fileSystem, const PathList& list,
                         bool crossVolumes)
    : fileSystem_(fileSystem), list_(list), crossVolumes_(crossVolumes), stride_(kFirstStride) {}

FolderChain::~FolderChain() { Truncate(0); }

std::size_t FolderChain::OpenCount() const {
  std::size_t count = 0;
  for (const Level& level : levels_) count += level.fd >= 0 ? 1 : 0;
  return count;
}

int FolderChain::Enter(PathList::FolderId folder) {
  // Climb from the folder until the chain holds an ancestor; usually that
  // is its parent, entered just before.
  wanted_.clear();
  std::size_t keep = 0;
  for (PathList::FolderId each = folder;;) {
    const std::size_t depth = list_.FolderDepth(each);
    if (depth < levels_.size() && levels_[depth].id == each) {
      keep = depth + 1;
      break;
    }
    wanted_.push_back(each);
    if (list_.IsRoot(each)) break;
    each = list_.FolderParent(each);
  }
  Truncate(keep);

  if (levels_.empty()) {
    const PathList::FolderId root = wanted_.back();
    wanted_.pop_back();
    const int fd = fileSystem_.OpenRootFolder(list_.RootHostPath(root), volume_);
    if (fd < 0) return fd;
    levels_.push_back({root, fd});
  }
  while (!wanted_.empty()) {
    const int parent = EnsureOpen(levels_.size() - 1);
    if (parent < 0) return parent;
    const PathList::FolderId id = wanted_.back();
    wanted_.pop_back();
    const int fd = fileSystem_.OpenFolderAt(parent, list_.FolderName(id),
                                            crossVolumes_ ? nullptr : &volume_);
    if (fd < 0) return fd;
    levels_.push_back({id, fd});
    Trim();
  }
  return EnsureOpen(levels_.size() - 1);
}

void FolderChain::Truncate(std::size_t size) {
  while (levels_.size() > size) {
    if (levels_.back().fd >= 0) fileSystem_.CloseFolder(levels_.back().fd);
    levels_.pop_back();
  }
}

bool FolderChain::Kept(std::size_t level) const {
  return level == 0 || level + kWindow >= levels_.size() || level % stride_ == 0;
}

int FolderChain::EnsureOpen(std::size_t level) {
  if (levels_[level].fd >= 0) return levels_[level].fd;
  // The root stays open while the chain is not empty, so some ancestor is.
  std::size_t from = level;
  while (levels_[from].fd < 0) --from;
  for (std::size_t each = from + 1; each <= level; ++each) {
    const int fd = fileSystem_.OpenFolderAt(levels_[each - 1].fd,
                                            list_.FolderName(levels_[each].id),
                                            crossVolumes_ ? nullptr : &volume_);
    if (fd < 0) {
      // What lay below a folder that is gone is gone too.
      Truncate(each);
      return fd;
    }
    levels_[each].fd = fd;
    if (each - 1 > from && !Kept(each - 1)) {
      fileSystem_.CloseFolder(levels_[each - 1].fd);
      levels_[each - 1].fd = -1;
    }
  }
  return levels_[level].fd;
}

void FolderChain::Trim() {
  if (levels_.size() <= kWindow + 1) return;
  const std::size_t left = levels_.size() - 1 - kWindow;
  if (left / stride_ > kMaxCheckpoints) {
    stride_ *= 2;
    for (std::size_t each = 1; each < left; ++each) {
      if (levels_[each].fd >= 0 && !Kept(each)) {
        fileSystem_.CloseFolder(levels_[each].fd);
        levels_[each].fd = -1;
      }
    }
  }
  if (levels_[left].fd >= 0 && !Kept(left)) {
    fileSystem_.CloseFolder(levels_[left].fd);
    levels_[left].fd = -1;
  }
}

}  // namespace analysis
