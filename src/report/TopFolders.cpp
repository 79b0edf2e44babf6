/*
 * Keeps a bounded heap of at most `count_` folders. Ranks orders it so the front is the folder
 * that ranks last, which means each offer is compared with that one element only. Take sorts
 * whatever remains.
 */
#include "report/TopFolders.h"

#include <algorithm>

namespace report {

namespace {

// Whether `a` ranks before `b`.
bool Ranks(const FolderSlack& a, const FolderSlack& b) {
  if (a.slackBytes != b.slackBytes) return a.slackBytes > b.slackBytes;
  return a.hostPath < b.hostPath;
}

}  // namespace

TopFolders::TopFolders(int count) : count_(count > 0 ? static_cast<std::size_t>(count) : 0) {}

bool TopFolders::Wants(ExactBytes slackBytes) const {
  if (count_ == 0) return false;
  // Equal slack still passes, because a folder with a path that sorts earlier can beat a weakest
  // folder of the same size.
  return kept_.size() < count_ || slackBytes >= kept_.front().slackBytes;
}

void TopFolders::Offer(FolderSlack folder) {
  if (count_ == 0) return;
  if (kept_.size() < count_) {
    kept_.push_back(std::move(folder));
    std::push_heap(kept_.begin(), kept_.end(), Ranks);
    return;
  }
  // Only a strict win replaces the weakest. A folder equal in both slack and path changes nothing.
  if (!Ranks(folder, kept_.front())) return;
  std::pop_heap(kept_.begin(), kept_.end(), Ranks);
  kept_.back() = std::move(folder);
  std::push_heap(kept_.begin(), kept_.end(), Ranks);
}

std::vector<FolderSlack> TopFolders::Take() {
  std::vector<FolderSlack> folders = std::move(kept_);
  kept_.clear();
  std::sort(folders.begin(), folders.end(), Ranks);
  return folders;
}

}  // namespace report
