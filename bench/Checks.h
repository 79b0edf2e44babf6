#pragma once

#include "BenchTree.h"
#include "Contenders.h"

#include <cstdint>
#include <optional>
#include <string>

// The benchmark's results checked against what the generator wrote.
namespace bench {

// What the contenders must arrive at on one tree.
struct Expected {
  TreeTotals totals;
  // The volume's block size, which the program takes as its cluster size.
  std::uint64_t blockSize = 0;
  // The volume's file system type as the program tells it; empty when it
  // cannot be told.
  std::string mountType;
  // What the part of the tree the scan sees takes at `blockSize` by the
  // allocation model for that type (files alone on a type the model does
  // not know); only when `blockSize` is one of the program's cluster sizes,
  // 512 to 32768 bytes.
  std::optional<ModelledAllocation> atBlockSize;
};

// The expectations for `tree`, made from `parameters`, analysed at `root`:
// the tree's own folder, or a mount that mirrors it.
Expected ExpectationsAt(const PreparedTree& tree, const TreeParameters& parameters,
                        const std::string& root);

// The file count a contender's output names, or -1 when it names none (du).
std::int64_t FilesFound(const Contender& contender, const std::string& output);

// Compares a contender's last output with `expected`, prints one line per
// check and returns whether all held. du's figure cannot be compared (it
// counts folders' own sizes and the files below dot-folders) and is printed
// only.
bool CheckOutput(const Contender& contender, const std::string& output, const Expected& expected);

}  // namespace bench
