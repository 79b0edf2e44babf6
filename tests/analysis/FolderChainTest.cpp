#include "analysis/FolderChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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
// each descriptor stands for and how many are open. The root's path is
// "/drive"; a folder put in the place of another is a new node.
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
  // Puts a new, empty folder in the place of the one reached through
  // `names`, as a rename and a mkdir would.
  void Replace(const std::vector<std::string>& names) {
    int parent = 0;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) parent = Child(parent, names[i]);
    nodes_[{parent, names.back()}] = nextNode_++;
  }
  std::size_t OpenNow() const { return open_.size(); }
  std::size_t OpenMost() const { return most_; }
  int Opens() const { return opens_; }
  std::set<std::string> missing;
  // Opens and duplicates fail with EMFILE while this many are open.
  std::size_t limit = std::numeric_limits<std::size_t>::max();

  int OpenRootFolder(const std::string& path, platform::VolumeId&) override {
    EXPECT_EQ(path, "/drive");
    return Track(0);
  }
  int DuplicateFolder(int fd) override { return Track(open_.at(fd)); }
  int StampFolder(int fd, platform::FolderStamp& stamp) override {
    stamp = {1, static_cast<std::uint64_t>(open_.at(fd))};
    return 0;
  }
  int OpenFolderAt(int parent, std::string_view name, const platform::VolumeId*) override {
    if (missing.count(std::string(name))) return -ENOENT;
    ++opens_;
    return Track(Child(open_.at(parent), std::string(name)));
  }
  int ListFolderAt(int, const Visitor&) override { return 0; }
  int QueryEntryAt(int, std::string_view, platform::EntryStatus&) override { return ENOENT; }
  void CloseFolder(int fd) override { EXPECT_EQ(open_.erase(fd), 1u) << "closed twice: " << fd; }

 private:
  int Child(int node, const std::string& name) {
    const auto [it, added] = nodes_.try_emplace({node, name}, nextNode_);
    if (added) ++nextNode_;
    return it->second;
  }
  int Track(int node) {
    if (open_.size() >= limit) return -EMFILE;
    open_[next_] = node;
    most_ = std::max(most_, open_.size());
    return next_++;
  }

  std::map<std::pair<int, std::string>, int> nodes_;
  int nextNode_ = 1;
  std::map<int, int> open_;
  std::size_t most_ = 0;
  int next_ = 3;
  int opens_ = 0;
};

// A chain `depth` folders deep with a side folder at every level.
struct DeepList {
  explicit DeepList(int depth) {
    chain.push_back(list.AddRoot("/drive", QStringLiteral("C:\\")));
    sides.push_back(chain[0]);
    for (int level = 1; level <= depth; ++level) {
      chain.push_back(list.AddFolder(chain.back(), "d"));
      sides.push_back(list.AddFolder(chain[level - 1], "side"));
    }
  }
  // The names from the root to the side folder at `level`.
  static std::vector<std::string> SidePath(int level) {
    std::vector<std::string> path(static_cast<std::size_t>(level - 1), "d");
    path.push_back("side");
    return path;
  }
  PathList list;
  std::vector<PathList::FolderId> chain;
  std::vector<PathList::FolderId> sides;
};

TEST(FolderChainTest, ReachesAnyFolderOfAVeryDeepTreeWithinItsDescriptorBound) {
  // A chain 100,000 folders deep, entered in scan order and then in random
  // jumps up and down, under the largest bound; and 5,000 deep under small
  // ones, where every jump costs more opens.
  const DeepList deep(100000);
  const DeepList shallow(5000);
  for (const std::size_t maxOpen : {analysis::kMaxChainDescriptors, std::size_t{12},
                                    std::size_t{4}, analysis::kMinChainDescriptors}) {
    SCOPED_TRACE(maxOpen);
    const DeepList& tree = maxOpen == analysis::kMaxChainDescriptors ? deep : shallow;
    const int kDepth = static_cast<int>(tree.chain.size()) - 1;
    MemoryFolders folders;
    {
      const analysis::RunRoot root(folders, "/drive");
      FolderChain walker(folders, tree.list, root, false, maxOpen);
      std::vector<std::string> names;
      for (int level = 0; level <= kDepth; ++level) {
        const int fd = walker.Enter(tree.chain[level]);
        ASSERT_GE(fd, 0) << level;
        if (level % 4999 == 0) {
          ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(names)) << level;
        }
        names.push_back("d");
      }
      std::mt19937 random(7);
      for (int jump = 0; jump < 200; ++jump) {
        const int level = static_cast<int>(random() % kDepth) + 1;
        const int fd = walker.Enter(tree.sides[level]);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(DeepList::SidePath(level))) << level;
      }
      // The run's root holds one more.
      EXPECT_LE(folders.OpenMost(), maxOpen + 1);
      EXPECT_EQ(walker.OpenCount() + 1, folders.OpenNow());
      EXPECT_FALSE(root.OutOfDescriptors());
    }
    EXPECT_EQ(folders.OpenNow(), 0u);
  }
}

// The scan climbing back: every side folder from the bottom up, as a scan
// enters the folders listed before a deep one. Kept ancestors make that
// cheap even with few descriptors.
TEST(FolderChainTest, ClimbingBackOutOfADeepTreeReopensLittle) {
  constexpr int kDepth = 20000;
  const DeepList tree(kDepth);
  for (const std::size_t maxOpen : {analysis::kMaxChainDescriptors, std::size_t{24}}) {
    SCOPED_TRACE(maxOpen);
    MemoryFolders folders;
    const analysis::RunRoot root(folders, "/drive");
    FolderChain walker(folders, tree.list, root, false, maxOpen);
    ASSERT_GE(walker.Enter(tree.chain[kDepth]), 0);
    const int before = folders.Opens();
    for (int level = kDepth; level >= 1; --level) {
      const int fd = walker.Enter(tree.sides[level]);
      ASSERT_GE(fd, 0) << level;
      if (level % 997 == 0) {
        ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(DeepList::SidePath(level)));
      }
    }
    EXPECT_LE(folders.OpenMost(), maxOpen + 1);
    EXPECT_LT(folders.Opens() - before, 200 * kDepth);
  }
}

TEST(FolderChainTest, FolderThatCannotBeOpenedGivesItsErrorAndTheChainGoesOn) {
  PathList list;
  const PathList::FolderId root = list.AddRoot("/drive", QStringLiteral("C:\\"));
  const PathList::FolderId gone = list.AddFolder(root, "gone");
  const PathList::FolderId below = list.AddFolder(gone, "below");
  const PathList::FolderId stays = list.AddFolder(root, "stays");
  MemoryFolders folders;
  folders.missing = {"gone"};
  const analysis::RunRoot runRoot(folders, "/drive");
  FolderChain walker(folders, list, runRoot, false);

  EXPECT_EQ(walker.Enter(below), -ENOENT);
  EXPECT_EQ(walker.Enter(gone), -ENOENT);
  const int fd = walker.Enter(stays);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(folders.NodeOf(fd), folders.NodeAt({"stays"}));
  EXPECT_EQ(folders.OpenNow(), 3u);
}

// A folder put in the place of another between two opens by name: the
// chain never enters the new one, whether it finds the change reopening an
// ancestor it closed itself or entering again a folder the scan stamped.
TEST(FolderChainTest, FolderReplacedSinceItWasFirstOpenedIsReportedChanged) {
  constexpr int kDepth = 60;
  for (const int replaced : {1, 5, 30}) {
    SCOPED_TRACE(replaced);
    DeepList tree(kDepth);
    MemoryFolders folders;
    const analysis::RunRoot root(folders, "/drive");
    FolderChain walker(folders, tree.list, root, false, 8);
    // Down as a scan goes, which stamps each folder it lists.
    for (int level = 1; level <= kDepth; ++level) {
      ASSERT_GE(walker.Enter(tree.chain[level]), 0);
      tree.list.SetFolderStamp(tree.chain[level], walker.Stamp());
    }
    folders.Replace(std::vector<std::string>(static_cast<std::size_t>(replaced), "d"));

    // Climbing back as a scan does: what the chain still holds open below
    // the replaced folder is the old tree, which it may go on with; what it
    // must reopen through the replaced folder is changed; beside it all is
    // as it was.
    for (int level = kDepth; level >= 1; --level) {
      const int fd = walker.Enter(tree.sides[level]);
      if (level - 1 >= kDepth - 2) {
        EXPECT_GE(fd, 0) << level;
      } else if (level - 1 >= replaced) {
        EXPECT_EQ(fd, -analysis::kFolderChanged) << level;
      } else {
        ASSERT_GE(fd, 0) << level;
        EXPECT_EQ(folders.NodeOf(fd), folders.NodeAt(DeepList::SidePath(level))) << level;
      }
    }
    EXPECT_EQ(walker.OpenCount() + 1, folders.OpenNow());
  }
}

TEST(FolderChainTest, FolderStampedByTheScanAndReplacedSinceIsReportedChanged) {
  PathList list;
  const PathList::FolderId top = list.AddRoot("/drive", QStringLiteral("C:\\"));
  const PathList::FolderId a = list.AddFolder(top, "a");
  const PathList::FolderId b = list.AddFolder(a, "b");
  const PathList::FolderId other = list.AddFolder(top, "other");
  MemoryFolders folders;
  const analysis::RunRoot root(folders, "/drive");
  {
    FolderChain scan(folders, list, root, false);
    ASSERT_GE(scan.Enter(a), 0);
    list.SetFolderStamp(a, scan.Stamp());
    ASSERT_GE(scan.Enter(b), 0);
    list.SetFolderStamp(b, scan.Stamp());
  }
  folders.Replace({"a"});
  FolderChain measure(folders, list, root, false);
  EXPECT_EQ(measure.Enter(b), -analysis::kFolderChanged);
  EXPECT_EQ(measure.Enter(a), -analysis::kFolderChanged);
  EXPECT_GE(measure.Enter(other), 0);
}

// Descriptors refused by the system (EMFILE) are the chain's own problem:
// it gives back what it holds, and the run's other chains do the same, so
// every folder is still reached.
TEST(FolderChainTest, RefusedDescriptorsAreGivenBackAndEveryFolderReached) {
  constexpr int kDepth = 3000;
  const DeepList tree(kDepth);
  MemoryFolders folders;
  folders.limit = 12;
  const analysis::RunRoot root(folders, "/drive");
  FolderChain first(folders, tree.list, root, false, analysis::kMaxChainDescriptors);
  FolderChain second(folders, tree.list, root, false, analysis::kMaxChainDescriptors);
  for (int level = 1; level <= kDepth; ++level) {
    for (FolderChain* chain : {&first, &second}) {
      const PathList::FolderId target = chain == &first ? tree.chain[level] : tree.sides[level];
      const int fd = chain->Enter(target);
      ASSERT_GE(fd, 0) << level;
      if (level % 97 == 0 && chain == &second) {
        ASSERT_EQ(folders.NodeOf(fd), folders.NodeAt(DeepList::SidePath(level))) << level;
      }
    }
  }
  EXPECT_TRUE(root.OutOfDescriptors());
  EXPECT_LE(folders.OpenMost(), 12u);
  EXPECT_EQ(first.MaxOpen(), analysis::kMinChainDescriptors);
  EXPECT_EQ(second.MaxOpen(), analysis::kMinChainDescriptors);
}

}  // namespace
