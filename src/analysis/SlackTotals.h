#pragma once

#include <array>
#include <cstdint>

namespace analysis {

// The rows of the analysis: cluster sizes 2^(9 + row) bytes, 512 to 32768.
inline constexpr int kRowCount = 7;

// The cluster size of `row` in bytes (0 gives 512, 6 gives 32768).
constexpr std::int64_t RowClusterBytes(int row) { return std::int64_t{512} << row; }

// The space a file of `length` bytes occupies at the cluster size of `row`:
// the length rounded up to a whole number of clusters, exact for every
// 64-bit length. A length of 0 (or below) occupies nothing.
std::uint64_t AllocatedBytes(std::int64_t length, int row);

// The net total and the seven allocated totals of the files measured so far.
// Sums are kept as exact 128-bit integers, which no real drive can make
// wrap (2^64 files of 2^63 bytes each), and handed out as doubles.
class SlackTotals {
 public:
  // GCC's 128-bit integer; __extension__ keeps pedantic builds quiet.
  __extension__ using Sum = unsigned __int128;

  // Adds one file of `length` bytes (below 0 counts as 0).
  void Add(std::int64_t length);

  // The sum of the lengths.
  double Net() const { return static_cast<double>(net_); }
  // The sum of the allocated space at the cluster size of `row` (0 to 6).
  double Allocated(int row) const { return static_cast<double>(allocated_[row]); }
  // Allocated(row) - Net(): never below 0.
  double Slack(int row) const { return static_cast<double>(allocated_[row] - net_); }
  // Slack as a share of Allocated, in percent; 0 while nothing is allocated.
  double SlackPercent(int row) const;

 private:
  Sum net_ = 0;
  std::array<Sum, kRowCount> allocated_{};
};

}  // namespace analysis
