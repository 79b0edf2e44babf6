#include "report/Options.h"

#include "support/RegionalSettings.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using report::OutputFormat;
using report::ParseArguments;
using report::ParseSizes;

struct SizesCase {
  const char* list;
  std::vector<std::uint64_t> expected;  // empty: the list is refused
};

TEST(ParseSizesTest, AcceptsGoodListsAndRefusesBadOnes) {
  const std::vector<SizesCase> cases = {
      {"512", {512}},
      {"4K,64K,1M,32M", {4096, 65536, 1 << 20, 32u << 20}},
      {"32m,1k", {1024, 32u << 20}},                    // either case, sorted
      {" 1K , 4K ", {1024, 4096}},                      // blanks around items
      {"1536", {1536}},                                 // a multiple of 512, no power of two
      {"1024M", {1u << 30}},                            // the largest
      {"0", {}},
      {"0K", {}},
      {"1000", {}},                                     // not a multiple of 512
      {"1K,1000", {}},
      {"1025M", {}},                                    // above the largest
      {"99999999999999999999", {}},                     // far above, no wrap-around
      {"", {}},
      {"4K,,8K", {}},
      {"4K,", {}},
      {"abc", {}},
      {"4KB", {}},
      {"-512", {}},
      {"+512", {}},
      {"1.5K", {}},
      {"0x200", {}},
      {"K", {}},
      {"4K,4096", {}},                                  // the same size twice
  };
  for (const SizesCase& c : cases) {
    QString error;
    const std::optional<std::vector<std::uint64_t>> sizes =
        ParseSizes(QString::fromUtf8(c.list), error);
    if (c.expected.empty()) {
      EXPECT_FALSE(sizes.has_value()) << c.list;
      EXPECT_FALSE(error.isEmpty()) << c.list;
    } else {
      ASSERT_TRUE(sizes.has_value()) << c.list << ": " << error.toStdString();
      EXPECT_EQ(*sizes, c.expected) << c.list;
    }
  }
}

TEST(ParseArgumentsTest, ReadsOptionsAndTargets) {
  QString error;
  const auto options =
      ParseArguments({QStringLiteral("--sizes"), QStringLiteral("4K,1M"), QStringLiteral("C:"),
                      QStringLiteral("--cross-mounts"), QStringLiteral("--one-file-system"),
                      QStringLiteral("--all"), QStringLiteral("--json"), QStringLiteral("--"),
                      QStringLiteral("--quiet")},
                     error);
  ASSERT_TRUE(options.has_value()) << error.toStdString();
  EXPECT_EQ(options->clusterSizes, (std::vector<std::uint64_t>{4096, 1 << 20}));
  EXPECT_EQ(options->targets, (QStringList{QStringLiteral("C:"), QStringLiteral("--quiet")}));
  EXPECT_FALSE(options->crossMounts);  // the later option wins
  EXPECT_TRUE(options->includeDotNames);
  EXPECT_FALSE(options->quiet);
  EXPECT_EQ(options->format, OutputFormat::kJson);

  const auto defaults = ParseArguments({}, error);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_TRUE(defaults->targets.isEmpty());
  EXPECT_EQ(defaults->clusterSizes, report::WindowClusterSizes());
  EXPECT_EQ(defaults->format, OutputFormat::kText);
  EXPECT_FALSE(defaults->crossMounts);

  const auto joined = ParseArguments({QStringLiteral("--sizes=8K")}, error);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->clusterSizes, (std::vector<std::uint64_t>{8192}));
}

TEST(ParseArgumentsTest, RefusesBadUsage) {
  const std::vector<QStringList> cases = {
      {QStringLiteral("--sizes")},
      {QStringLiteral("--sizes"), QStringLiteral("7")},
      {QStringLiteral("--sizes=")},
      {QStringLiteral("--json"), QStringLiteral("--csv")},
      {QStringLiteral("--bogus")},
      {QStringLiteral("-x")},
  };
  for (const QStringList& arguments : cases) {
    QString error;
    EXPECT_FALSE(ParseArguments(arguments, error).has_value()) << arguments.join(' ').toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(GermanSettings, MessagesAreGerman) {
  QString error;
  ParseSizes(QStringLiteral("1000"), error);
  EXPECT_EQ(error, QStringLiteral(
                       "--sizes: '1000' ist kein Vielfaches von 512 Byte zwischen 512 und 1024M"));
}

TEST(EnglishSettings, MessagesAreEnglish) {
  if (!testsupport::EnglishSettingsRun()) GTEST_SKIP() << "runs under English settings";
  QString error;
  ParseSizes(QStringLiteral("1000"), error);
  EXPECT_EQ(error,
            QStringLiteral("--sizes: '1000' is not a multiple of 512 bytes from 512 to 1024M"));
}

}  // namespace
