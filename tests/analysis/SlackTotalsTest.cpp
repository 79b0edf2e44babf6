/*
 * Checks SlackTotals, which sums file lengths into a net total and, for each cluster size it
 * holds, the bytes the files take once each is rounded up to whole clusters. Default totals carry
 * kRowCount rows, 512 bytes doubled per row, and a list passed in replaces them. Expected values
 * are computed separately by rounding up with a division.
 */
#include "analysis/SlackTotals.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using analysis::ExactBytes;
using analysis::SlackTotals;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// Builds the decimal digits by taking off the last digit on each division, so values wider than 64
// bits can be compared as text; zero is returned at once because the loop would leave the string
// empty.
std::string Decimal(ExactBytes value) {
  if (value == 0) return "0";
  std::string digits;
  for (; value != 0; value /= 10) digits.insert(digits.begin(), char('0' + int(value % 10)));
  return digits;
}

TEST(SlackTotalsTest, FileOccupiesWholeClustersAtEachRow) {
  const struct {
    std::int64_t length;
    std::array<std::uint64_t, 7> allocated;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0}},
      {-7, {0, 0, 0, 0, 0, 0, 0}},
      {1, {512, 1024, 2048, 4096, 8192, 16384, 32768}},
      {4096, {4096, 4096, 4096, 4096, 8192, 16384, 32768}},
      // The top of the 32-bit range, where 32-bit arithmetic would overflow.
      {2147450881, {2147451392, 2147451904, 2147452928, 2147454976, 2147459072, 2147467264,
                    2147483648}},
      {std::int64_t{1} << 31, {1ULL << 31, 1ULL << 31, 1ULL << 31, 1ULL << 31, 1ULL << 31,
                               1ULL << 31, 1ULL << 31}},
      {5 * kGiB + 100, {5ULL * kGiB + 512, 5ULL * kGiB + 1024, 5ULL * kGiB + 2048,
                        5ULL * kGiB + 4096, 5ULL * kGiB + 8192, 5ULL * kGiB + 16384,
                        5ULL * kGiB + 32768}},
  };
  // Length 1 takes one cluster at every row. 2147450881 is one byte past 65535 clusters of 32768,
  // so row 6 allocates 65536 clusters, 2^31 bytes, one more than a signed 32-bit value holds. Zero
  // and negative lengths allocate nothing and add nothing to Net.
  for (const auto& c : cases) {
    SlackTotals totals;
    ASSERT_EQ(totals.Count(), analysis::kRowCount);
    totals.Add(c.length);
    EXPECT_EQ(totals.Net(), static_cast<double>(c.length > 0 ? c.length : 0));
    for (int row = 0; row < analysis::kRowCount; ++row) {
      EXPECT_EQ(totals.ClusterBytes(row), std::uint64_t{512} << row);
      EXPECT_EQ(analysis::AllocatedBytes(c.length, totals.ClusterBytes(row)), c.allocated[row])
          << c.length << " row " << row;
      EXPECT_EQ(totals.AllocatedExact(row), c.allocated[row]) << c.length << " row " << row;
    }
  }
}

// Sizes beyond the rows, sizes that are no power of two, and sums beyond
// 64 bits, each checked against a plain rounding by division.
TEST(SlackTotalsTest, AnyListOfSizesIsSummedExactly) {
  // The sizes include 2^63 and 3000000007, which is no power of two. INT64_MAX plus twice 2^62 + 1
  // sums to 2^64 + 1, past UINT64_MAX, as the check after the loop confirms.
  const std::vector<std::uint64_t> sizes = {131072, 1536, 4096, std::uint64_t{32} << 20,
                                            std::uint64_t{1} << 63, 1, 3000000007};
  const std::int64_t lengths[] = {0,          1,         1535,      1536,
                                  1537,       131073,    33554432,  (std::int64_t{1} << 62) + 1,
                                  INT64_MAX,  4095,      -1,        (std::int64_t{1} << 62) + 1};
  SlackTotals totals(sizes);
  ASSERT_EQ(totals.Count(), static_cast<int>(sizes.size()));
  std::vector<ExactBytes> expected(sizes.size(), 0);
  ExactBytes net = 0;
  for (const std::int64_t length : lengths) {
    totals.Add(length);
    if (length <= 0) continue;
    net += static_cast<std::uint64_t>(length);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const ExactBytes clusters = (ExactBytes(length) + sizes[i] - 1) / sizes[i];
      expected[i] += clusters * sizes[i];
      EXPECT_EQ(ExactBytes{analysis::AllocatedBytes(length, sizes[i])}, clusters * sizes[i])
          << length << " at " << sizes[i];
    }
  }
  EXPECT_EQ(Decimal(totals.NetExact()), Decimal(net));
  EXPECT_GT(totals.NetExact(), ExactBytes{UINT64_MAX});
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int index = static_cast<int>(i);
    EXPECT_EQ(totals.ClusterBytes(index), sizes[i]);
    EXPECT_EQ(totals.IndexOf(sizes[i]), index);
    EXPECT_EQ(Decimal(totals.AllocatedExact(index)), Decimal(expected[i])) << sizes[i];
    EXPECT_EQ(Decimal(totals.SlackExact(index)), Decimal(expected[i] - net)) << sizes[i];
  }
  // 512 is a default row but is not in this list, so IndexOf gives -1.
  EXPECT_EQ(totals.IndexOf(512), -1);
}

// Before any file and after an empty one nothing is allocated, so the percent is 0. Then 1000 and
// 5000 bytes take 4096 + 8192 = 12288 at 4096 and two clusters, 262144, at 131072, against 6000
// net.
TEST(SlackTotalsTest, PercentOfTheAllocatedSpace) {
  SlackTotals totals({4096, 131072});
  for (int index = 0; index < 2; ++index) EXPECT_EQ(totals.SlackPercent(index), 0.0);
  totals.Add(0);
  for (int index = 0; index < 2; ++index) EXPECT_EQ(totals.SlackPercent(index), 0.0);
  totals.Add(1000);
  totals.Add(5000);
  EXPECT_DOUBLE_EQ(totals.SlackPercent(0), (12288.0 - 6000.0) / 12288.0 * 100.0);
  EXPECT_DOUBLE_EQ(totals.SlackPercent(1), (262144.0 - 6000.0) / 262144.0 * 100.0);
  EXPECT_EQ(totals.Slack(1), 256144.0);
}

}  // namespace
