/*
 * Tests report::Tally and the Result it fills. The fixture's three files are tallied, then the row
 * totals, own flags, slack bytes and slack percent are checked. Further tests cover how the own
 * cluster size is merged into the size list, sums that exceed 64 bits, and whether VerdictBand
 * agrees with common::RatingBand and the wording of RatingText.
 */
#include "report/Result.h"

#include "ReportFixtures.h"
#include "analysis/common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using report::ClusterTotal;
using report::Result;
using report::Tally;

// Keeps the rows' order, so comparisons check both which sizes are present and their ascending
// order.
std::vector<std::uint64_t> SizesOf(const Result& result) {
  std::vector<std::uint64_t> sizes;
  for (const ClusterTotal& total : result.clusters) sizes.push_back(total.clusterBytes);
  return sizes;
}

TEST(TallyTest, WorkedExampleGivesTheWindowsTotals) {
  const Result result = reporttest::WorkedExample();
  EXPECT_EQ(result.files, 3);
  EXPECT_EQ(report::ToDecimal(result.netBytes), QStringLiteral("6000"));
  // Each nonempty file is rounded up to the row's size. At 512, 1000→1024 and 5000→5120 make 6144.
  // At 4096 they make 4096 + 8192 = 12288, and the empty file adds nothing.
  const std::vector<std::uint64_t> allocated = {6144, 6144, 8192, 12288, 16384, 32768, 65536};
  ASSERT_EQ(result.clusters.size(), allocated.size());
  for (std::size_t i = 0; i < allocated.size(); ++i) {
    EXPECT_EQ(report::ToDecimal(result.clusters[i].allocatedBytes),
              QString::number(allocated[i]));
    EXPECT_EQ(result.clusters[i].own, result.clusters[i].clusterBytes == 4096);
  }
  EXPECT_FALSE(result.realBytes.has_value());  // unknown is never shown as the net bytes
  // At the own row, slack is 12288 - 6000 = 6288, and 6288 / 12288 = 0.51171875.
  EXPECT_FLOAT_EQ(static_cast<float>(report::SlackPercent(result, *report::OwnCluster(result))),
                  51.171875F);
  EXPECT_EQ(report::ToDecimal(report::SlackBytes(result, *report::OwnCluster(result))),
            QStringLiteral("6288"));
}

TEST(TallyTest, TheOwnSizeJoinsAListThatLacksIt) {
  // The own size 4096 is already listed here, so it appears once, and the rows come out ascending.
  EXPECT_EQ(SizesOf(reporttest::WorkedExample({1 << 20, 4096}, 4096)),
            (std::vector<std::uint64_t>{4096, 1 << 20}));
  const Result joined = reporttest::WorkedExample({1 << 20, 1024}, 4096);
  EXPECT_EQ(SizesOf(joined), (std::vector<std::uint64_t>{1024, 4096, 1 << 20}));
  EXPECT_EQ(report::OwnCluster(joined)->clusterBytes, 4096u);
  // A volume that reports no size adds none and has none of its own.
  const Result unknown = reporttest::WorkedExample({1 << 20, 1024}, 0);
  EXPECT_EQ(SizesOf(unknown), (std::vector<std::uint64_t>{1024, 1 << 20}));
  EXPECT_EQ(report::OwnCluster(unknown), nullptr);
  // Without an own row, the percent is 0 rather than undefined.
  EXPECT_EQ(report::OwnSlackPercent(unknown), 0.0F);
}

TEST(TallyTest, ExactForAnySizeAndBeyond64Bits) {
  // Because of kMeasured, realBytes is filled. The own size 4096 joins as the middle row, so
  // clusters[2] is the 2^30 row.
  Tally tally({1536, std::uint64_t{1} << 30}, 4096, Tally::RealBytes::kMeasured);
  tally.Add(1000, 1024);
  tally.Add(2000, 4096);
  tally.Add(-5, 0);  // counted as a file that occupies nothing
  const std::int64_t huge = std::int64_t{1} << 62;
  for (int i = 0; i < 8; ++i) tally.Add(huge, 0);
  Result result;
  tally.MoveInto(result);
  // 11 = two small files, the negative one, and eight huge ones.
  EXPECT_EQ(result.files, 11);
  // 8 * 2^62 + 3000 = 2^65 + 3000: beyond 64 bits, and exact.
  EXPECT_EQ(report::ToDecimal(result.netBytes), QStringLiteral("36893488147419106232"));
  ASSERT_TRUE(result.realBytes.has_value());
  // 5120 is the sum of the second arguments: 1024 + 4096 + 0.
  EXPECT_EQ(report::ToDecimal(*result.realBytes), QStringLiteral("5120"));
  // 1000 and 2000 take one and two clusters of 1536; 2^62 is no multiple of 1536.
  const std::uint64_t hugeAt1536 = ((std::uint64_t{1} << 62) / 1536 + 1) * 1536;
  EXPECT_EQ(report::ToDecimal(result.clusters[0].allocatedBytes),
            report::ToDecimal(report::ExactBytes{hugeAt1536} * 8 + 1536 + 3072));
  // 2^62 is a multiple of 2^30, so the eight huge files add exactly 2^65. The 1000- and 2000-byte
  // files take one 2^30 cluster each.
  EXPECT_EQ(report::ToDecimal(result.clusters[2].allocatedBytes),
            report::ToDecimal((report::ExactBytes{1} << 65) + (std::uint64_t{2} << 30)));
}

// The report's band is the one whose verdict the rating message gives.
TEST(VerdictBandTest, BandsAsTheRatingMessage) {
  // The pairs straddle 7, 25 and 40. Each limit itself stays in the lower band, and the value half
  // a point above it is in the next band.
  const std::vector<std::pair<float, int>> cases = {
      {0.0F, 1}, {7.0F, 1}, {7.5F, 2}, {8.0F, 2}, {25.0F, 2}, {25.5F, 3},
      {26.0F, 3}, {40.0F, 3}, {40.5F, 4}, {41.0F, 4}, {100.0F, 4}};
  // The fixture's 51.17 percent is band 4. With only 512-byte rows, allocated is 1024 + 5120 =
  // 6144, so slack is 144, or 2.34375 percent, which is band 1.
  EXPECT_EQ(report::VerdictBand(reporttest::WorkedExample()), 4);
  EXPECT_EQ(report::VerdictBand(reporttest::WorkedExample({512}, 512)), 1);
  // The first verdict line of each band, as the rating message words it.
  const char* const verdicts[] = {"sehr gute Werte", "relativ gute Werte", "keine guten Werte",
                                  "extrem schlechte Werte"};
  for (const auto& [percent, band] : cases) {
    EXPECT_EQ(common::RatingBand(percent), band) << percent;
    // Bands run from 1, so band - 1 indexes the verdict texts.
    EXPECT_TRUE(common::RatingText(percent, 0.0F).contains(QString::fromUtf8(verdicts[band - 1])))
        << percent;
  }
}

}  // namespace
