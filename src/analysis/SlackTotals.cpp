#include "analysis/SlackTotals.h"

namespace analysis {

std::uint64_t AllocatedBytes(std::int64_t length, int row) {
  if (length <= 0) return 0;
  // A length is below 2^63, so adding at most 32767 cannot leave 64 bits.
  const auto mask = static_cast<std::uint64_t>(RowClusterBytes(row) - 1);
  return (static_cast<std::uint64_t>(length) + mask) & ~mask;
}

void SlackTotals::Add(std::int64_t length) {
  if (length <= 0) return;
  net_ += static_cast<std::uint64_t>(length);
  for (int row = 0; row < kRowCount; ++row) allocated_[row] += AllocatedBytes(length, row);
}

double SlackTotals::SlackPercent(int row) const {
  if (allocated_[row] == 0) return 0.0;
  return Slack(row) / Allocated(row) * 100.0;
}

}  // namespace analysis
