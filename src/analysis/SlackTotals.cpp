#include "analysis/SlackTotals.h"

namespace analysis {

namespace {

std::uint64_t RoundUp(std::uint64_t length, std::uint64_t clusterBytes, std::uint64_t mask) {
  // A length is below 2^63 and a power of two at most 2^63, so the sum
  // stays within 64 bits.
  if (mask != 0) return (length + mask) & ~mask;
  // Rounded up, the result stays below length + clusterBytes when the size
  // is not above the length, and equals the size otherwise: within 64 bits.
  const std::uint64_t clusters = length / clusterBytes + (length % clusterBytes != 0);
  return clusters * clusterBytes;
}

std::uint64_t MaskOf(std::uint64_t clusterBytes) {
  const bool powerOfTwo = (clusterBytes & (clusterBytes - 1)) == 0;
  // A size of 1 rounds nothing; its mask 0 takes the division, which is
  // just as exact.
  return powerOfTwo ? clusterBytes - 1 : 0;
}

}  // namespace

std::vector<std::uint64_t> RowClusterSizes() {
  std::vector<std::uint64_t> sizes;
  for (int row = 0; row < kRowCount; ++row) {
    sizes.push_back(static_cast<std::uint64_t>(RowClusterBytes(row)));
  }
  return sizes;
}

std::uint64_t AllocatedBytes(std::int64_t length, std::uint64_t clusterBytes) {
  if (length <= 0) return 0;
  return RoundUp(static_cast<std::uint64_t>(length), clusterBytes, MaskOf(clusterBytes));
}

SlackTotals::SlackTotals() : SlackTotals(RowClusterSizes()) {}

SlackTotals::SlackTotals(const std::vector<std::uint64_t>& clusterSizes) {
  columns_.reserve(clusterSizes.size());
  for (const std::uint64_t bytes : clusterSizes) columns_.push_back({bytes, MaskOf(bytes), 0});
}

void SlackTotals::Add(std::int64_t length) {
  if (length <= 0) return;
  const auto bytes = static_cast<std::uint64_t>(length);
  net_ += bytes;
  for (Column& column : columns_) column.allocated += RoundUp(bytes, column.bytes, column.mask);
}

int SlackTotals::IndexOf(std::uint64_t clusterBytes) const {
  for (int index = 0; index < Count(); ++index) {
    if (columns_[index].bytes == clusterBytes) return index;
  }
  return -1;
}

double SlackTotals::SlackPercent(int index) const {
  if (columns_[index].allocated == 0) return 0.0;
  return Slack(index) / Allocated(index) * 100.0;
}

}  // namespace analysis
