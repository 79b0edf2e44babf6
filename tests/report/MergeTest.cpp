// Adding up earlier outputs: exact sums, whatever their size.

#include "report/Merge.h"

#include "ProgramRunner.h"
#include "ReportFixtures.h"
#include "report/MachineOutput.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

using report::ExactBytes;
using report::Result;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::TempTree;

// Two shards with numbers far beyond what a double holds exactly, ranked
// folders (one in both), files in NTFS's records and the same advice,
// with a Windows default beside this system's.
std::vector<Result> Shards() {
  // Both shards share only the 4096-byte row; the second row is 64K in a and 1M in b, so it
  // appears in one shard each and the sum must drop it.
  Result a = reporttest::WorkedExample({4096, 65536}, 4096, report::Tally::RealBytes::kMeasured);
  Result b = reporttest::WorkedExample({4096, 1 << 20}, 4096, report::Tally::RealBytes::kMeasured);
  // 2^70 + 1 and 2^70 + 2 lie far above 2^53, beyond which a double no longer holds every integer,
  // so only an exact sum gives 2^71 + 3.
  a.netBytes = (ExactBytes{1} << 70) + 1;
  b.netBytes = (ExactBytes{1} << 70) + 2;
  // Whole clusters at every size, at least the net bytes.
  a.clusters[0].allocatedBytes = (ExactBytes{1} << 71) + 4096;
  // With a's row this sums to 2^72 + 12288 at 4096; each value stays a whole multiple of 4096 and
  // above its shard's net bytes.
  b.clusters[0].allocatedBytes = (ExactBytes{1} << 71) + 8192;
  a.clusters[1].allocatedBytes = ExactBytes{1} << 71;
  b.clusters[1].allocatedBytes = ExactBytes{1} << 71;
  // found adds up plainly: 7 + 9 = 16.
  a.found = 7;
  b.found = 9;
  a.topClusterBytes = b.topClusterBytes = 4096;
  // Ranked folders, slack bytes last: /x/both is in both shards and sums to 8182 + 4095 = 12277,
  // which ranks it below /x/b at 16380, while /x/a at 4095 is not among the two rows the sum
  // keeps.
  a.topFolders = {{"/x/both", 2, 10, 8182}, {"/x/a", 1, 1, 4095}};
  b.topFolders = {{"/x/b", 4, 4, 16380}, {"/x/both", 1, 1, 4095}};
  // The last value, 1024, is read back as windowsDefaultClusterBytes; each row's third value is
  // its folderBytes, summed 512 + 512 = 1024 in the first row.
  const report::Advice advice{report::FileSystemKind::kExfat,
                              1 << 30,
                              32768,
                              {{512, (ExactBytes{1} << 71) + 512, ExactBytes{512}},
                               {1024, (ExactBytes{1} << 71) + 1024, ExactBytes{1024}}},
                              1024};
  a.advice = advice;
  // 5 + 7 = 12 files in records, a count the sum keeps only while every shard has one.
  a.recordFiles = 5;
  b.recordFiles = 7;
  // b's last advice row loses its folder bytes, so the summed row may carry none.
  report::Advice withoutFolders = advice;
  withoutFolders.clusters.back().folderBytes.reset();
  b.advice = withoutFolders;
  // Only a leaves a folder out, so the total holds exactly one.
  a.leftOut.push_back({"/x/a/secret", QStringLiteral("Zugriff verweigert")});
  return {a, b};
}

// The numbers beyond 2^53 must come back from the JSON text exactly, since the rewritten document
// is compared with the first as text.
TEST(MergeTest, JsonOutputReadsBackExactly) {
  const std::vector<Result> shards = Shards();
  QString error;
  const auto read = report::ReadJsonOutput(report::JsonOutput(shards).toUtf8(), error);
  ASSERT_TRUE(read.has_value()) << error.toStdString();
  // Both shards must come back as two separate targets.
  ASSERT_EQ(read->size(), 2u);
  // Written again, the same document: every field survived.
  EXPECT_EQ(report::JsonOutput(*read), report::JsonOutput(shards));
}

TEST(MergeTest, SumIsExactAndKeepsOnlyWhatAllShare) {
  // Each expectation below is traced from Shards(): a sum where all shards share a value, nothing
  // where they differ.
  const Result total = report::SumResults(Shards());
  EXPECT_EQ(total.netBytes, (ExactBytes{1} << 71) + 3);
  EXPECT_EQ(total.found, 16);
  EXPECT_EQ(total.files, 6);
  ASSERT_EQ(total.clusters.size(), 1u);  // 64K and 1M are in one shard each
  EXPECT_EQ(total.clusters[0].clusterBytes, 4096u);
  // (2^71 + 4096) + (2^71 + 8192) = 2^72 + 12288.
  EXPECT_EQ(total.clusters[0].allocatedBytes, (ExactBytes{1} << 72) + 12288);
  EXPECT_TRUE(total.clusters[0].own);
  EXPECT_EQ(total.realBytes, ExactBytes{24576});
  ASSERT_EQ(total.topFolders.size(), 2u);
  EXPECT_EQ(total.topFolders[0].hostPath, "/x/b");
  EXPECT_EQ(total.topFolders[1].hostPath, "/x/both");
  // The shared folder's slack is the sum of its two entries: 8182 + 4095.
  EXPECT_EQ(total.topFolders[1].slackBytes, ExactBytes{12277});
  ASSERT_TRUE(total.advice.has_value());
  // Advice rows sum like the tallies: 2 × (2^71 + 512) = 2^72 + 1024.
  EXPECT_EQ(total.advice->clusters[0].allocatedBytes, (ExactBytes{1} << 72) + 1024);
  EXPECT_EQ(total.advice->clusters[0].folderBytes, ExactBytes{1024});
  EXPECT_FALSE(total.advice->clusters[1].folderBytes.has_value());
  EXPECT_EQ(total.advice->windowsDefaultClusterBytes, 1024u);
  EXPECT_EQ(total.leftOut.size(), 1u);
  EXPECT_EQ(total.recordFiles, std::int64_t{12});

  // Each change below makes the shards differ in one thing, and the sum must then give up that
  // value rather than take one shard's.
  std::vector<Result> mixed = Shards();
  mixed[1].volumeClusterBytes = 65536;
  mixed[1].advice->fileSystem = report::FileSystemKind::kNtfs;
  mixed[1].recordFiles.reset();
  const Result apart = report::SumResults(mixed);
  EXPECT_EQ(apart.volumeClusterBytes, 0u);  // no shared own size
  EXPECT_FALSE(apart.advice.has_value());
  EXPECT_FALSE(apart.recordFiles.has_value());  // not all on NTFS
}

TEST(MergeTest, RefusesWhatIsNoOutputOfLayout2) {
  // Empty text, an array, another format name, layout 1, a target without its fields, and cut-off
  // JSON: each must be refused with a message.
  const char* const cases[] = {
      "",
      "[]",
      "{\"format\": \"other\", \"version\": 2, \"targets\": []}",
      "{\"format\": \"clustomat-report\", \"version\": 1, \"targets\": []}",
      "{\"format\": \"clustomat-report\", \"version\": 2, \"targets\": [{\"target\": \"x\"}]}",
      "{\"format\": \"clustomat-report\", \"version\": 2, \"targets\": [}",
  };
  for (const char* json : cases) {
    QString error;
    EXPECT_FALSE(report::ReadJsonOutput(QByteArray(json), error).has_value()) << json;
    EXPECT_FALSE(error.isEmpty()) << json;
  }
}

// Two folders measured apart and merged give the numbers of both in one
// walk, exactly; -o wrote the parts.
TEST(MergeTest, MergedOutputsEqualOneWalk) {
  // Four files in two folders; merging the two measured parts must match one walk of the whole
  // root.
  TempTree tree;
  tree.AddFile("a/one", QByteArray(1000, 'x'));
  tree.AddFile("a/deeper/two", QByteArray(5000, 'x'));
  tree.AddFile("b/three", QByteArray(70000, 'x'));
  tree.AddFile("b/four");
  const QString root = QString::fromStdString(tree.Root());
  // Each part writes its JSON with -o into the root itself, so the later whole walk must exclude
  // *.json to see the same files.
  for (const char* part : {"a", "b"}) {
    const ProgramRun run =
        RunProgram({QStringLiteral("--json"), QStringLiteral("-o"),
                    root + u'/' + QLatin1StringView(part) + QStringLiteral(".json"),
                    root + u'/' + QLatin1StringView(part)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With -o the document goes to the file, and standard output stays empty.
    EXPECT_TRUE(run.out.isEmpty());
  }
  const ProgramRun merged =
      RunProgram({QStringLiteral("--json"), QStringLiteral("--merge"),
                  root + QStringLiteral("/a.json"), root + QStringLiteral("/b.json")});
  ASSERT_EQ(merged.exitCode, 0) << merged.err.toStdString();
  const QJsonObject document = QJsonDocument::fromJson(merged.out.toUtf8()).object();
  // Both parts stay separate targets beside the total.
  EXPECT_EQ(document.value(QStringLiteral("targets")).toArray().size(), 2);
  const QJsonObject total = document.value(QStringLiteral("total")).toObject();

  const ProgramRun whole = RunProgram(
      {QStringLiteral("--json"), QStringLiteral("--exclude"), QStringLiteral("*.json"), root});
  const QJsonObject walk = QJsonDocument::fromJson(whole.out.toUtf8())
                               .object()
                               .value(QStringLiteral("targets"))
                               .toArray()[0]
                               .toObject();
  // Files, byte counts and the volume's cluster size must agree exactly with the one walk.
  for (const char* field :
       {"files", "distinct_files", "net_bytes", "real_bytes", "volume_cluster_bytes"}) {
    EXPECT_EQ(total.value(QLatin1StringView(field)), walk.value(QLatin1StringView(field))) << field;
  }
  // The rows are the files' alone. The own size counts the folders too
  // where the file system is one the allocation model knows: the walk's
  // root, in neither part, then adds its one cluster.
  const QJsonArray sums = total.value(QStringLiteral("clusters")).toArray();
  const QJsonArray walked = walk.value(QStringLiteral("clusters")).toArray();
  ASSERT_EQ(sums.size(), walked.size());
  for (qsizetype i = 0; i < sums.size(); ++i) {
    const QJsonObject sum = sums[i].toObject();
    const QJsonObject one = walked[i].toObject();
    const qint64 difference = one.value(QStringLiteral("allocated_bytes")).toInteger() -
                              sum.value(QStringLiteral("allocated_bytes")).toInteger();
    if (!one.value(QStringLiteral("own")).toBool()) {
      EXPECT_EQ(difference, 0) << i;
    } else {
      // The difference is zero or exactly one cluster of that row's size: the root folder, which
      // only the walk counts.
      EXPECT_TRUE(difference == 0 ||
                  difference == one.value(QStringLiteral("cluster_bytes")).toInteger())
          << difference;
    }
  }
  // The total names no target.
  EXPECT_TRUE(total.value(QStringLiteral("target")).isNull());

  // Without --json the text output has a total line over both targets that counts the four files.
  const ProgramRun text = RunProgram({QStringLiteral("--merge"), root + QStringLiteral("/a.json"),
                                      root + QStringLiteral("/b.json")});
  EXPECT_TRUE(text.out.contains(QStringLiteral("\nInsgesamt (2 Ziele): 4 Dateien, netto ")))
      << text.out.toStdString();
}

// An input whose numbers no files can have is refused, naming the field:
// a merge must not add up what cannot be true.
TEST(MergeTest, RefusesImpossibleNumbersNamingTheField) {
  // The valid document has net_bytes 6000, allocated_bytes 12288 and slack 6288 at 4096, and 3
  // files of which 3 are distinct; each case breaks one of these relations.
  const QString valid = report::JsonOutput({reporttest::WorkedExample({4096}, 4096)});
  struct Case {
    const char* field;
    const char* replacement;
    const char* message;
  };
  // 12289 is 3 × 4096 + 1, and 12288 − 6000 = 6288, so 6287 is off by one.
  const std::vector<Case> cases = {
      {"\"allocated_bytes\": 12288", "\"allocated_bytes\": 4096",
       "target 1: field 'allocated_bytes' at 4096 bytes a cluster: 4096 is below net_bytes 6000"},
      {"\"allocated_bytes\": 12288", "\"allocated_bytes\": 12289",
       "target 1: field 'allocated_bytes' at 4096 bytes a cluster: 12289 is no multiple of 4096"},
      {"\"slack_bytes\": 6288", "\"slack_bytes\": 6287",
       "target 1: field 'slack_bytes' at 4096 bytes a cluster: 6287 is not allocated_bytes - "
       "net_bytes = 6288"},
      {"\"distinct_files\": 3", "\"distinct_files\": 4",
       "target 1: field 'distinct_files': 4 is above files 3"},
      {"\"cluster_bytes\": 4096", "\"cluster_bytes\": 0",
       "target 1: field 'cluster_bytes': 0 is no cluster size"},
  };
  TempTree tree;
  for (const Case& c : cases) {
    QString json = valid;
    json.replace(QLatin1StringView(c.field), QLatin1StringView(c.replacement));
    // Stops at once if a case's search text no longer appears in the output, which would otherwise
    // run a valid document.
    ASSERT_NE(json, valid) << c.field;
    // Each case writes its document to in.json before its run.
    tree.AddFile("in.json", json.toUtf8());
    const QString path = QString::fromStdString(tree.Root()) + QStringLiteral("/in.json");
    const ProgramRun run = RunProgram({QStringLiteral("--merge"), path},
                                      {.language = QStringLiteral("en_US.UTF-8")});
    // Exit status 2 and an empty standard output, with the message naming the file and the field.
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("clustomat-report: '") + path + QStringLiteral("': ") +
                           QString::fromUtf8(c.message) + u'\n');
  }
}

// A path as other tools write it back (python3 -m json.tool escapes what
// is beyond ASCII, a character beyond U+FFFF as a surrogate pair) reads as
// the same path.
TEST(MergeTest, EscapedPathsReadAsTheirCharacters) {
  QString json = report::JsonOutput({reporttest::WorkedExample({4096}, 4096)});
  json.replace(QStringLiteral("\"/home/anna\""), QStringLiteral("\"\\/home\\/\\ud83d\\ude00 sp\\u00e4t\""));
  QString error;
  const auto read = report::ReadJsonOutput(json.toUtf8(), error);
  ASSERT_TRUE(read.has_value()) << error.toStdString();
  EXPECT_EQ(read->front().target.hostPath, "/home/\xF0\x9F\x98\x80 sp\xC3\xA4t");
}

}  // namespace
