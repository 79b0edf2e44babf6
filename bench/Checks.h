#pragma once

#include "BenchTree.h"
#include "Contenders.h"

#include <cstdint>
#include <string>

// The benchmark's results checked against what the generator wrote.
namespace bench {

// The file count a contender's output names, or -1 when it names none (du).
std::int64_t FilesFound(const Contender& contender, const std::string& output);

// Compares a contender's last output with `totals`, prints one line per
// check and returns whether all held. `blockSize` is the volume's, which
// the program takes as the cluster size. du's figure cannot be compared (it
// counts folders' own sizes and the files below dot-folders) and is printed
// only.
bool CheckOutput(const Contender& contender, const std::string& output, const TreeTotals& totals,
                 std::uint64_t blockSize);

}  // namespace bench
