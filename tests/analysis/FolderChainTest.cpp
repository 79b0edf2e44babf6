#include "analysis/FolderChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using analysis::FolderChain;
using analysis::PathList;

// A file system of folders only, kept in memory, that tells which folder
// each descriptor stands for and how many are open.
class MemoryFolders final : public platform::FileSystem {
 public:
  // The node a descriptor stands for; the root is node 0.
  int NodeOf(int fd) const { return open_.at(fd); }
  // The node reached from the root through `names`.
  int NodeAt(const std::vector<std::string>& names) {
    int node = 0;
    for (const std::string& name : names) node = Child(node, name);
    return node;
  }
  std::size_t OpenNow() const { return open_.size(); }
  std::size_t OpenMost() const { return most_; }
  std::set<std::string> missing;

  int OpenRootFolder(const std::string&, platform::VolumeId&) override { return Track(0); }
  int OpenFolderAt(int parent, std::string_view name, const platform::VolumeId*) override {
    if (missing.count(std::string(name))) return -ENOENT;
    return Track(Child(open_.at(parent), std::string(name)));
  }
  int ListFolderAt(int, const Visitor&) override { return 0; }
  int QueryEntryAt(int, std::string_view, platform::EntryStatus&) override { return ENOENT; }
  void CloseFolder(int fd) override { EXPECT_EQ(open_.erase(fd), 1u) << "closed twice: " << fd; }

 private:
  int Child(int node, const std::string& name) {
    const auto [it, added] = nodes_.try_emplace({node, name}, static_cast<int>(nodes_.size()) + 1);
    return it->second;
  }
  int Track(int node) {
    open_[next_] = node;
    most_ = std::max(most_, open_.size());
    return next_++;
  }

  std::map<std::pair<int, std::string>, int> nodes_;
  std::map<int, int> open_;
  std::size_t most_ = 0;
  int next_ = 3;
};

TEST(FolderChainTest, ReachesAnyFolderOfAVeryDeepTreeWithFewDescriptors) {
  // A chain 100,000 folders deep with a side folder at every level, entered
  // in scan order and then in random jumps up and down.
  constexpr int kDepth = 100000;
  PathList list;
  std::vector<PathList::FolderId> chain{list.AddRoot("/drive", QStringLiteral("C:\\"))};
  std::vector<PathList::FolderId> sides{chain[0]};
  for (int level = 1; level <= kDepth; ++level) {
    chain.push_back(list.AddFolder(chain.back(), "d"));
    sides.push_back(list.AddFolder(chain[level - 1], "side"));
  }
  MemoryFolders folders;
  {
    FolderChain walker(folders, list, false);
    std::vector<std::string> names;
    for (int level = 0; level <= kDepth; ++level) {
      const int fd = walker.Enter(chain[level]);
      ASSERT_GE(fd, 0) << level;
      if (level % 9973 == 0) {
        ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(names)) << level;
      }
      names.push_back("d");
    }
    std::mt19937 random(7);
    for (int jump = 0; jump < 200; ++jump) {
      const int level = static_cast<int>(random() % kDepth) + 1;
      const int fd = walker.Enter(sides[level]);
      ASSERT_GE(fd, 0);
      std::vector<std::string> path(static_cast<std::size_t>(level - 1), "d");
      path.push_back("side");
      ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(path)) << level;
    }
    EXPECT_LT(folders.OpenMost(), 64u);
    EXPECT_EQ(walker.OpenCount(), folders.OpenNow());
  }
  EXPECT_EQ(folders.OpenNow(), 0u);
}

TEST(FolderChainTest, FolderThatCannotBeOpenedGivesItsErrorAndTheChainGoesOn) {
  PathList list;
  const PathList::FolderId root = list.AddRoot("/drive", QStringLiteral("C:\\"));
  const PathList::FolderId gone = list.AddFolder(root, "gone");
  const PathList::FolderId below = list.AddFolder(gone, "below");
  const PathList::FolderId stays = list.AddFolder(root, "stays");
  MemoryFolders folders;
  folders.missing = {"gone"};
  FolderChain walker(folders, list, false);

  EXPECT_EQ(walker.Enter(below), -ENOENT);
  EXPECT_EQ(walker.Enter(gone), -ENOENT);
  const int fd = walker.Enter(stays);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(folders.NodeOf(fd), folders.NodeAt({"stays"}));
  EXPECT_EQ(folders.OpenNow(), 2u);
}

}  // namespace
