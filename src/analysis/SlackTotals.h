#pragma once

#include <cstdint>
#include <vector>

namespace analysis {

// The rows of the analysis: cluster sizes 2^(9 + row) bytes, 512 to 32768.
inline constexpr int kRowCount = 7;

// The cluster size of `row` in bytes (0 gives 512, 6 gives 32768).
constexpr std::int64_t RowClusterBytes(int row) { return std::int64_t{512} << row; }

// The seven row sizes in row order, 512 to 32768.
std::vector<std::uint64_t> RowClusterSizes();

// An exact byte sum: 128 bits, which no real drive can make wrap (2^64 files
// of 2^63 bytes each). GCC's 128-bit integer; __extension__ keeps pedantic
// builds quiet.
__extension__ using ExactBytes = unsigned __int128;

// The space a file of `length` bytes occupies at `clusterBytes` (above 0):
// the length rounded up to a whole number of clusters, exact for every
// 64-bit length and any size, also one that is no power of two. A length of
// 0 (or below) occupies nothing.
std::uint64_t AllocatedBytes(std::int64_t length, std::uint64_t clusterBytes);

// The net total of the files measured so far and, for each of a fixed list
// of cluster sizes, the space they occupy at that size. Sums are exact and
// handed out exact or as doubles. Adding a file allocates nothing.
class SlackTotals {
 public:
  // Totals for the seven rows; index i is row i.
  SlackTotals();
  // Totals for `clusterSizes` (each above 0), index i for clusterSizes[i].
  explicit SlackTotals(const std::vector<std::uint64_t>& clusterSizes);

  // Adds one file of `length` bytes (below 0 counts as 0).
  void Add(std::int64_t length);

  // How many cluster sizes are summed.
  int Count() const { return static_cast<int>(columns_.size()); }
  // The cluster size at `index` (0 to Count() - 1), in bytes.
  std::uint64_t ClusterBytes(int index) const { return columns_[index].bytes; }
  // The index of the first entry for `clusterBytes`; -1 when it is not summed.
  int IndexOf(std::uint64_t clusterBytes) const;

  // The sum of the lengths.
  ExactBytes NetExact() const { return net_; }
  // The sum of the allocated space at the cluster size at `index`.
  ExactBytes AllocatedExact(int index) const { return columns_[index].allocated; }
  // AllocatedExact(index) - NetExact(): never below 0.
  ExactBytes SlackExact(int index) const { return columns_[index].allocated - net_; }

  // The same sums as doubles, for display; exact up to 2^53.
  double Net() const { return static_cast<double>(net_); }
  double Allocated(int index) const { return static_cast<double>(AllocatedExact(index)); }
  double Slack(int index) const { return static_cast<double>(SlackExact(index)); }
  // Slack as a share of Allocated, in percent; 0 while nothing is allocated.
  double SlackPercent(int index) const;

 private:
  struct Column {
    std::uint64_t bytes;
    // bytes - 1 for a power of two, which rounds by masking; 0 otherwise.
    std::uint64_t mask;
    ExactBytes allocated;
  };

  ExactBytes net_ = 0;
  std::vector<Column> columns_;
};

}  // namespace analysis
