#pragma once

#include "analysis/AllocationModel.h"

#include <cstdint>
#include <string>

// The generated folder tree that the benchmark measures.
namespace bench {

// What the generator is asked for. The same parameters give the same tree.
struct TreeParameters {
  std::int64_t files = 200000;
  std::int64_t folders = 10000;
  std::uint64_t seed = 7303;
};

// What the generator wrote: the exact figures an analysis must arrive at.
// The program's scan skips names that begin with a dot, with everything
// below such a folder; `files`, `folders` and `netBytes` cover what it
// does see, the `all...` figures every file of the tree (what each takes on
// a volume: ModelAllocation).
struct TreeTotals {
  std::int64_t files = 0;
  std::int64_t folders = 0;
  // Sum of the file lengths.
  std::uint64_t netBytes = 0;
  // Every file and the sum of their lengths, dot-names and all below them
  // included.
  std::int64_t allFiles = 0;
  std::uint64_t allNetBytes = 0;
};

// What part of the tree takes on a volume, by the program's allocation
// model.
struct ModelledAllocation {
  // The files, each rounded up to whole clusters (on NTFS: kept in its
  // record where it fits, and the record itself).
  std::uint64_t files = 0;
  // The folders, each with the entries of the names in it.
  std::uint64_t folders = 0;
};

// What the tree that `parameters` make takes on a volume of `format` with
// clusters of `clusterBytes` (above 0), for the part the program's scan
// sees: the root, every folder outside dot-folders, and in each only the
// names that do not begin with a dot. Worked out from the generator's
// layout, not read from the disk. Folders take nothing on kOther.
ModelledAllocation ModelAllocation(const TreeParameters& parameters, analysis::VolumeFormat format,
                                   std::uint64_t clusterBytes);

// A tree ready for measuring, in `location`/tree.
struct PreparedTree {
  std::string root;
  TreeTotals totals;
  // True when an earlier run's tree was taken as it was.
  bool reused = false;
  double secondsToBuild = 0;
};

// Reuses the tree in `location` when its marker file (beside the tree, not
// in it) records the same parameters and a finished build; otherwise builds
// it afresh: about `folders` folders nested five levels deep, the files
// spread over them with a mix of sizes (mostly 0 to 16 KB, some 100 KB to
// 10 MB, a few of 100 MB to 5 GB), every file sparse so that it costs no
// data blocks. As on a real drive, some folders (".Ordner_...") and some
// files (".Datei_...") carry dot-names, which the program does not count. Also creates the empty folders `location`/scratch and
// `location`/empty. Throws std::runtime_error when `location` exists, is
// not empty and holds no marker: a folder of someone else is never
// deleted.
PreparedTree PrepareTree(const std::string& location, const TreeParameters& parameters);

}  // namespace bench
