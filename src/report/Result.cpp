/*
 * Turns the exact byte sums of a Result into display values (decimal text, slack, slack percent,
 * the verdict band) and builds a Result's totals through Tally. Tally merges the requested cluster
 * sizes with the volume's own size, feeds each file's length to analysis::SlackTotals and copies
 * the sums out in MoveInto. Every own-size helper goes through OwnCluster, so a Result without an
 * own size gives 0 rather than a rating.
 */
#include "report/Result.h"

#include "analysis/common.h"

#include <algorithm>

namespace report {

QString ToDecimal(ExactBytes bytes) {
  // Zero needs its own case because the loop below would leave the string empty.
  if (bytes == 0) return QStringLiteral("0");
  QString digits;
  while (bytes != 0) {
    // Digits come out lowest first, so each one is prepended: 305 gives "5", then "05", then
    // "305".
    digits.prepend(QChar(u'0' + static_cast<char16_t>(bytes % 10)));
    bytes /= 10;
  }
  return digits;
}

ExactBytes SlackBytes(const Result& result, const ClusterTotal& total) {
  // Clamped so that an allocation below the net bytes gives 0 slack, not an unsigned wrap.
  return total.allocatedBytes > result.netBytes ? total.allocatedBytes - result.netBytes : 0;
}

double SlackPercent(const Result& result, const ClusterTotal& total) {
  if (total.allocatedBytes == 0) return 0.0;
  return ToDouble(SlackBytes(result, total)) / ToDouble(total.allocatedBytes) * 100.0;
}

const ClusterTotal* OwnCluster(const Result& result) {
  const auto own = std::find_if(result.clusters.begin(), result.clusters.end(),
                                [](const ClusterTotal& total) { return total.own; });
  return own == result.clusters.end() ? nullptr : &*own;
}

float OwnSlackPercent(const Result& result) {
  const ClusterTotal* own = OwnCluster(result);
  // Narrowed to float because that is the precision the rating takes.
  return own == nullptr ? 0.0F : static_cast<float>(SlackPercent(result, *own));
}

int VerdictBand(const Result& result) {
  // RatingBand gets the same float as the rating message, so the band and the verdict text agree.
  return OwnCluster(result) == nullptr ? 0 : common::RatingBand(OwnSlackPercent(result));
}

namespace {

// The sizes asked for and the volume's own, ascending, each once.
std::vector<std::uint64_t> SizesWithOwn(std::vector<std::uint64_t> sizes,
                                        std::uint64_t volumeClusterBytes) {
  // Example: sizes {4096, 512} with own 4096 become {512, 4096, 4096}, then after sort and unique
  // {512, 4096}.
  if (volumeClusterBytes != 0) sizes.push_back(volumeClusterBytes);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

}  // namespace

Tally::Tally(const std::vector<std::uint64_t>& clusterSizes, std::uint64_t volumeClusterBytes,
             RealBytes realBytes)
    : realKnown_(realBytes),
      volumeClusterBytes_(volumeClusterBytes),
      totals_(SizesWithOwn(clusterSizes, volumeClusterBytes)) {}

void Tally::Add(std::int64_t length, std::uint64_t realBytes) {
  ++files_;
  real_ += realBytes;
  totals_.Add(length);
}

void Tally::MoveInto(Result& result) {
  result.files = files_;
  result.netBytes = totals_.NetExact();
  // Reset first so a reused Result never keeps an earlier real figure when this one is unknown.
  result.realBytes.reset();
  if (realKnown_ == RealBytes::kMeasured) result.realBytes = real_;
  result.volumeClusterBytes = volumeClusterBytes_;
  result.clusters.clear();
  for (int index = 0; index < totals_.Count(); ++index) {
    const std::uint64_t bytes = totals_.ClusterBytes(index);
    result.clusters.push_back(
        {bytes, totals_.AllocatedExact(index), volumeClusterBytes_ != 0 && bytes == volumeClusterBytes_});
  }
}

}  // namespace report
