/*
 * Checks command-line parsing for the report program. ParseSizes turns a comma list of cluster
 * sizes into a sorted byte vector, or refuses it and writes a message. ParseArguments builds the
 * whole option set, its targets and its defaults. Every refusal case also demands a non-empty
 * error text, so a caller always has a reason to print. Two tests pin the wording of one message
 * under German and under English regional settings.
 */
#include "report/Options.h"

#include "support/RegionalSettings.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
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
  // Accepted sizes are multiples of 512 from 512 up to 1024M, with an optional K or M suffix in
  // either case, and they come back sorted ascending. One size reached through two spellings, as
  // with 4K and 4096, counts as a duplicate. A number too large for 64 bits must be refused rather
  // than wrap to a small valid value.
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
    // A refusal must give no value and must still fill the error, so both checks run together.
    if (c.expected.empty()) {
      EXPECT_FALSE(sizes.has_value()) << c.list;
      EXPECT_FALSE(error.isEmpty()) << c.list;
    } else {
      // The ASSERT ends this case before an empty optional is dereferenced, and its message shows
      // the input together with the parser's own error.
      ASSERT_TRUE(sizes.has_value()) << c.list << ": " << error.toStdString();
      EXPECT_EQ(*sizes, c.expected) << c.list;
    }
  }
}

TEST(ParseArgumentsTest, ReadsOptionsAndTargets) {
  QString error;
  // After "--" every word is a target, so "--quiet" lands in targets and quiet stays false.
  // --cross-mounts followed by --one-file-system leaves crossMounts false. --all sets
  // includeDotNames.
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

  // With no arguments there is no target, the sizes are those of WindowClusterSizes, the format is
  // text and mounts are not crossed.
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
  // A --sizes with a missing, empty or invalid value, two output formats at once, and any unknown
  // long or short option must all be refused.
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

// Splits a line on blanks and drops empty pieces, with no shell quoting or glob expansion, so
// "*.tmp" reaches the parser literally.
QStringList Words(const char* line) {
  return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

TEST(ParseArgumentsTest, ReadsTheDecisionOptions) {
  QString error;
  // --volume-size 64G is 64 << 30 bytes. --exclude in both spellings collects its values in the
  // given order, and the one word left over is the only target.
  const auto options = ParseArguments(
      Words("--top 5 --at 64K --advise ExFAT --volume-size 64G --exclude *.tmp --exclude=cache "
            "--exclude-from list -o out.json /data"),
      error);
  ASSERT_TRUE(options.has_value()) << error.toStdString();
  EXPECT_EQ(options->topFolders, 5);
  EXPECT_EQ(options->topClusterBytes, 65536u);
  EXPECT_EQ(options->advise, report::FileSystemKind::kExfat);
  EXPECT_EQ(options->volumeBytes, std::uint64_t{64} << 30);
  EXPECT_EQ(options->excludedNames, (std::vector<std::string>{"*.tmp", "cache"}));
  EXPECT_EQ(options->excludeFiles, QStringList{QStringLiteral("list")});
  EXPECT_EQ(options->outputFile, QStringLiteral("out.json"));
  EXPECT_EQ(options->targets, QStringList{QStringLiteral("/data")});

  const auto from = ParseArguments(Words("--from - --json"), error);
  ASSERT_TRUE(from.has_value()) << error.toStdString();
  EXPECT_EQ(from->listing, QStringLiteral("-"));
  // With --merge the words that follow become the targets, here the two JSON files.
  const auto merge = ParseArguments(Words("--merge a.json b.json"), error);
  ASSERT_TRUE(merge.has_value()) << error.toStdString();
  EXPECT_TRUE(merge->merge);
  EXPECT_EQ(merge->targets, (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json")}));
}

// The output file in each spelling the manual and --help give, a short
// option's value attached as well.
TEST(ParseArgumentsTest, ReadsTheOutputFileInEverySpelling) {
  const char* const cases[] = {"-o out.json", "-oout.json", "--output=out.json",
                               "--output out.json"};
  for (const char* line : cases) {
    QString error;
    const auto options = ParseArguments(Words(line), error);
    ASSERT_TRUE(options.has_value()) << line << ": " << error.toStdString();
    EXPECT_EQ(options->outputFile, QStringLiteral("out.json")) << line;
    // This proves out.json was taken as the option's value and not left behind as a target.
    EXPECT_TRUE(options->targets.isEmpty()) << line;
  }
}

TEST(ParseArgumentsTest, RefusesBadDecisionOptions) {
  // --top takes 1 to 100000 and may appear once. --at needs --top and a valid size, and
  // --volume-size needs --advise. --from and --merge each exclude targets or options that only
  // apply to scanned folders. -o takes one file other than "-", and an empty --exclude= is
  // refused.
  const char* const cases[] = {
      "--sizes 4K --sizes 8K",          // twice is an error, not "the last wins"
      "--sizes=4K --sizes 8K",
      "--top 0", "--top x", "--top -1", "--top 100001", "--top",
      "--top 3 --top 4",
      "--at 4K",                        // only with --top
      "--top 1 --at 1000",
      "--advise vfat", "--advise",
      "--volume-size 64G",              // only with --advise
      "--advise exfat --volume-size 0", "--advise exfat --volume-size 64GB",
      "--advise exfat --volume-size 99999999999P",
      "--from",
      "--from a --from b",
      "--from list /data",              // a listing instead of folders
      "--from list --merge a.json",
      "--from list --top 3",            // a listing knows no cluster size
      "--from list --advise exfat",     // nor a volume
      "--merge",
      "--merge a.json --sizes 4K", "--merge a.json --top 3", "--merge a.json --all",
      "--merge a.json --exclude x", "--merge a.json --advise ntfs",
      "-o a -o b", "-o -", "-oa -o b", "--exclude=",
  };
  for (const char* line : cases) {
    QString error;
    EXPECT_FALSE(ParseArguments(Words(line), error).has_value()) << line;
    EXPECT_FALSE(error.isEmpty()) << line;
  }
}

TEST(GermanSettings, MessagesAreGerman) {
  QString error;
  // 1000 is not a multiple of 512, so ParseSizes writes the message; its return value is not
  // needed here.
  ParseSizes(QStringLiteral("1000"), error);
  EXPECT_EQ(error, QStringLiteral(
                       "--sizes: '1000' ist kein Vielfaches von 512 Byte zwischen 512 und 1024M"));
}

TEST(EnglishSettings, MessagesAreEnglish) {
  // Only a run under English regional settings, as EnglishSettingsRun reports, can check the
  // English wording; every other run skips.
  if (!testsupport::EnglishSettingsRun()) GTEST_SKIP() << "runs under English settings";
  QString error;
  ParseSizes(QStringLiteral("1000"), error);
  EXPECT_EQ(error,
            QStringLiteral("--sizes: '1000' is not a multiple of 512 bytes from 512 to 1024M"));
}

}  // namespace
