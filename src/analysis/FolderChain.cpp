#include "analysis/FolderChain.h"

#include "analysis/LeftOut.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace analysis {

namespace {

// The spacing of the ancestors kept open above the deepest levels starts
// here and doubles whenever the chain outgrows them.
constexpr std::size_t kFirstStride = 64;
// How often an open refused for want of descriptors is tried again once the
// chain holds no more than it needs, waiting 1, 2, 4 ... ms in between for
// the run's other chains to give theirs back.
constexpr int kRefusedAttempts = 10;

bool OutOfDescriptors(int result) { return result == -EMFILE || result == -ENFILE; }

}  // namespace

FolderChain::FolderChain(platform::FileSystem& fileSystem, const PathList& list,
                         const RunRoot& root, bool crossVolumes, std::size_t maxOpen)
    : fileSystem_(fileSystem),
      list_(list),
      root_(root),
      crossVolumes_(crossVolumes),
      stride_(kFirstStride) {
  SetLimit(maxOpen);
}

FolderChain::~FolderChain() { Truncate(0); }

void FolderChain::SetLimit(std::size_t maxOpen) {
  maxOpen_ = std::max(maxOpen, kMinChainDescriptors);
  // One descriptor is the root's and one is kept free for the next open;
  // the deepest levels take half of the rest, the spaced ancestors the
  // other half.
  const std::size_t room = maxOpen_ - 2;
  window_ = std::max<std::size_t>(1, room / 2);
  checkpoints_ = room - window_;
}

void FolderChain::Widen(std::size_t maxOpen) {
  if (maxOpen <= maxOpen_ || root_.OutOfDescriptors()) return;
  SetLimit(maxOpen);
  // More ancestors may stay open: as closely spaced as they fit. Those not
  // open yet are opened on the way when next needed.
  stride_ = kFirstStride;
  while (checkpoints_ > 0 && levels_.size() / stride_ > checkpoints_) stride_ *= 2;
}

int FolderChain::Enter(PathList::FolderId folder) {
  if (root_.OutOfDescriptors() && maxOpen_ > kMinChainDescriptors) {
    SetLimit(kMinChainDescriptors);
    if (!levels_.empty()) Shed(levels_.size() - 1);
  }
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
    if (list_.RootHostPath(root) != root_.HostPath()) return -EXDEV;
    wanted_.pop_back();
    const int fd = OpenRetrying(0, [this] { return root_.Duplicate(); });
    if (fd < 0) return fd;
    levels_.push_back({root, fd, {}});
  }
  while (!wanted_.empty()) {
    const int parent = EnsureOpen(levels_.size() - 1);
    if (parent < 0) return parent;
    const PathList::FolderId id = wanted_.back();
    wanted_.pop_back();
    platform::FolderStamp stamp;
    const int fd = OpenLevel(levels_.size() - 1, id, list_.StampOf(id), &stamp);
    if (fd < 0) return fd;
    levels_.push_back({id, fd, stamp});
    Trim();
  }
  return EnsureOpen(levels_.size() - 1);
}

void FolderChain::Close(std::size_t level) {
  fileSystem_.CloseFolder(levels_[level].fd);
  levels_[level].fd = -1;
  --open_;
}

void FolderChain::Truncate(std::size_t size) {
  while (levels_.size() > size) {
    if (levels_.back().fd >= 0) Close(levels_.size() - 1);
    levels_.pop_back();
  }
}

void FolderChain::Shed(std::size_t busy) {
  for (std::size_t level = 1; level < levels_.size(); ++level) {
    if (level != busy && levels_[level].fd >= 0) Close(level);
  }
}

template <typename Opener>
int FolderChain::OpenRetrying(std::size_t busy, Opener&& opener) {
  for (int attempt = 0;; ++attempt) {
    if (open_ >= maxOpen_) Shed(busy);
    const int fd = opener();
    if (fd >= 0) {
      ++open_;
      return fd;
    }
    if (!OutOfDescriptors(fd)) return fd;
    root_.RunOutOfDescriptors();
    if (maxOpen_ > kMinChainDescriptors) {
      SetLimit(kMinChainDescriptors);
      Shed(busy);
      attempt = -1;
      continue;
    }
    if (attempt >= kRefusedAttempts) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(attempt, 6)));
  }
}

int FolderChain::OpenLevel(std::size_t parent, PathList::FolderId id,
                           const platform::FolderStamp* expected, platform::FolderStamp* stamp) {
  const int fd = OpenRetrying(parent, [&] {
    return fileSystem_.OpenFolderAt(levels_[parent].fd, list_.FolderName(id),
                                    crossVolumes_ ? nullptr : &root_.Volume());
  });
  if (fd >= 0) ++opens_;
  if (fd < 0 || stamp == nullptr) return fd;
  int error = fileSystem_.StampFolder(fd, *stamp);
  if (error == 0 && expected != nullptr && *expected != *stamp) error = kFolderChanged;
  if (error != 0) {
    fileSystem_.CloseFolder(fd);
    --open_;
    return -error;
  }
  return fd;
}

bool FolderChain::Kept(std::size_t level) const {
  return level == 0 || level + window_ >= levels_.size() ||
         (checkpoints_ > 0 && level % stride_ == 0);
}

int FolderChain::EnsureOpen(std::size_t level) {
  if (levels_[level].fd >= 0) return levels_[level].fd;
  // The root stays open while the chain is not empty, so some ancestor is.
  std::size_t from = level;
  while (levels_[from].fd < 0) --from;
  for (std::size_t each = from + 1; each <= level; ++each) {
    // Only a folder that stays open needs checking: one closed again as
    // soon as its child is open only leads to the folder wanted, which is
    // checked, and a folder reached through a replaced one is another
    // folder, whatever its name.
    const bool stays = each == level || Kept(each);
    platform::FolderStamp stamp;
    const int fd = OpenLevel(each - 1, levels_[each].id, stays ? &levels_[each].stamp : nullptr,
                             stays ? &stamp : nullptr);
    if (fd < 0) {
      // What lay below a folder that is gone or changed is gone too, and
      // the unchecked folders on the way may be part of the change.
      Truncate(each);
      for (std::size_t above = each - 1; above > from; --above) {
        if (levels_[above].fd >= 0) Close(above);
      }
      return fd;
    }
    levels_[each].fd = fd;
    if (each - 1 > from && !Kept(each - 1)) Close(each - 1);
  }
  return levels_[level].fd;
}

void FolderChain::Trim() {
  if (levels_.size() <= window_ + 1) return;
  const std::size_t left = levels_.size() - 1 - window_;
  if (checkpoints_ > 0 && left / stride_ > checkpoints_) {
    while (left / stride_ > checkpoints_) stride_ *= 2;
    for (std::size_t each = 1; each < left; ++each) {
      if (levels_[each].fd >= 0 && !Kept(each)) Close(each);
    }
  }
  if (levels_[left].fd >= 0 && !Kept(left)) Close(left);
}

}  // namespace analysis
