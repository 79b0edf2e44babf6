/*
 * Checks the three output forms of a report: the German text with its bar rows and verdict, and
 * the JSON and CSV machine formats. They are tested against golden strings and against parsed
 * values. Every expected figure follows from 6000 net bytes over three files. For example, at 4
 * KB, 12288 allocated minus 6000 net leaves 6288 slack, which is 51.17 percent.
 */
#include "report/MachineOutput.h"
#include "report/TextOutput.h"

#include "ReportFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <vector>

namespace {

using report::Result;

// The worked example, and beside it a card with 64 KB clusters whose name
// needs quoting, measured at 4K and 1M, with real bytes and a folder left out.
std::vector<Result> TwoTargets() {
  // The card's volume uses 65536-byte clusters and its real bytes count as measured. That adds the
  // real-occupancy line to its text report and fills real_bytes in the machine formats.
  Result card = reporttest::WorkedExample({4096, 1 << 20}, 65536,
                                          report::Tally::RealBytes::kMeasured);
  // The first field is the target as given, printed as "target". The path holds a comma and double
  // quotes, which CSV must quote and JSON must escape.
  card.target = {QStringLiteral("../karte"), "/media/karte, \"neu\"",
                 QStringLiteral("/media/karte, \"neu\"")};
  // A left-out folder carries its path and a reason key, which both machine formats print
  // verbatim.
  card.leftOut.push_back({"/media/karte, \"neu\"/privat", QStringLiteral("permission_denied")});
  return {reporttest::WorkedExample(), card};
}

TEST(TextOutputTest, WorkedExampleGivesTheWindowsCaptionsAndReport) {
  const Result result = reporttest::WorkedExample();
  // The report joins its lines with \r\n and the verdict with a bare \r; the assembled TextOutput
  // shows both as plain newlines.
  EXPECT_EQ(report::ReportTextOf(result),
            QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\r\n\r\n"
                           "Die Clustergröße beträgt 4 KB\r\n\r\n"
                           "Datenmenge netto: 5,859 KB\r\n"
                           "Tatsächlich belegt: 12 KB\r\n\r\n"
                           "Verschnitt: 6,141 KB (51,2%)\r\n"));
  EXPECT_EQ(report::VerdictOf(result),
            QStringLiteral("Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt\r"
                           "von rund  51,2 % auf. Das sind 6,141 KB.\r\r"
                           "Das sind extrem schlechte Werte, eine Repartitionierung\r"
                           "sollte sofort in Angriff genommen werden!"));
  // Slack percent is shown with one decimal and a comma. At 512 bytes, 144 slack over 6144
  // allocated gives 2.34, shown as 2,3; at 2 KB, 2192 over 8192 gives 26.8.
  const char* const captions[] = {" 2,3 %",  " 2,3 %",  " 26,8 %", " 51,2 %",
                                  " 63,4 %", " 81,7 %", " 90,8 %"};
  const char* const sizes[] = {"512 Byte", "1 KB", "2 KB", "4 KB", "8 KB", "16 KB", "32 KB"};
  ASSERT_EQ(result.clusters.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const QString line = report::RowLine(result, result.clusters[i], 8);
    EXPECT_TRUE(line.endsWith(QString::fromUtf8(captions[i]))) << line.toStdString();
    // mid(2) skips the two-character marker column, which holds ">" only on the own-size row at
    // index 3.
    EXPECT_TRUE(line.mid(2).startsWith(QString::fromUtf8(sizes[i]))) << line.toStdString();
    EXPECT_EQ(line.startsWith(u'>'), i == 3) << line.toStdString();
  }
}

TEST(TextOutputTest, GoldenFullOutput) {
  // Each target prints its bar rows, then its report and verdict, separated by blank lines. The
  // label column is as wide as that target's widest label: eight for "512 Byte", five for "64 KB".
  // Each bar has 40 cells filled in proportion to the slack percent, rounded to the nearest cell.
  // So 51.2 % gives 20.48 and 20 marks, 2.3 % gives 0.94 and one mark, and 99.7 % gives 39.9 and
  // all 40. Only the card, whose real bytes were measured, adds the line with the file system's
  // own occupancy.
  EXPECT_EQ(report::TextOutput(TwoTargets(), {}), QStringLiteral(R"(  512 Byte [#.......................................]   2,3 %
  1 KB     [#.......................................]   2,3 %
  2 KB     [###########.............................]  26,8 %
> 4 KB     [####################....................]  51,2 %
  8 KB     [#########################...............]  63,4 %
  16 KB    [#################################.......]  81,7 %
  32 KB    [####################################....]  90,8 %

Auf Laufwerk C: wurden 3 Dateien gefunden

Die Clustergröße beträgt 4 KB

Datenmenge netto: 5,859 KB
Tatsächlich belegt: 12 KB

Verschnitt: 6,141 KB (51,2%)

Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt
von rund  51,2 % auf. Das sind 6,141 KB.

Das sind extrem schlechte Werte, eine Repartitionierung
sollte sofort in Angriff genommen werden!

  4 KB  [####################....................]  51,2 %
> 64 KB [######################################..]  95,4 %
  1 MB  [########################################]  99,7 %

Auf dem Datenträger belegt (wirklich, laut Dateisystem): 12 KB

Auf Laufwerk /media/karte, "neu" wurden 3 Dateien gefunden

Die Clustergröße beträgt 64 KB

Datenmenge netto: 5,859 KB
Tatsächlich belegt: 128 KB

Verschnitt: 122,141 KB (95,4%)

Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt
von rund  95,4 % auf. Das sind 122,141 KB.

Das sind extrem schlechte Werte, eine Repartitionierung
sollte sofort in Angriff genommen werden!
)"));
}

TEST(TextOutputTest, RatingAndQuietPrintTheirPartOnly) {
  const std::vector<Result> one = {reporttest::WorkedExample()};
  // With the third flag set, only the verdict is printed, and its bare \r breaks become \n.
  EXPECT_EQ(report::TextOutput(one, {false, false, true}),
            QStringLiteral("Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt\n"
                           "von rund  51,2 % auf. Das sind 6,141 KB.\n\n"
                           "Das sind extrem schlechte Werte, eine Repartitionierung\n"
                           "sollte sofort in Angriff genommen werden!\n"));
  // With the second flag set, output starts at the report and ends at its last line, with no bar
  // rows and no verdict, and holds no carriage return at all.
  const QString quiet = report::TextOutput(one, {false, true, false});
  EXPECT_TRUE(quiet.startsWith(QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\n\n")));
  EXPECT_TRUE(quiet.endsWith(QStringLiteral("Verschnitt: 6,141 KB (51,2%)\n")));
  EXPECT_FALSE(quiet.contains(u'\r'));
}

// A volume whose file system reports no cluster size: no row is its own,
// the report and the verdict say why they leave the size out, and the
// machine formats give no size and no band rather than made-up ones.
TEST(TextOutputTest, VolumeWithoutAClusterSize) {
  // Passing 0 as the volume cluster size gives the case the comment above describes, with the
  // seven default sizes still measured.
  const std::vector<Result> one = {reporttest::WorkedExample(report::WindowClusterSizes(), 0)};
  const QString text = report::TextOutput(one, {});
  // No line may start with the own-size marker, since no measured size can equal an unknown one.
  EXPECT_FALSE(text.contains(QStringLiteral("\n>"))) << text.toStdString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("  512 Byte [#")));
  EXPECT_TRUE(text.endsWith(QStringLiteral(
      "Auf Laufwerk C: wurden 3 Dateien gefunden\n\n"
      "Die Clustergröße des Laufwerks ist unbekannt, daher lassen sich Belegung und "
      "Verschnitt nicht angeben.\n\n"
      "Datenmenge netto: 5,859 KB\n\n"
      "Die Clustergröße des getesteten Laufwerks ist unbekannt;\n"
      "ohne sie lässt sich der Verschnitt nicht bewerten.\n")))
      << text.toStdString();
  // VerdictBand gives 0 for this result, while the JSON below shows band as null.
  EXPECT_EQ(report::VerdictBand(one[0]), 0);

  const QJsonObject target = QJsonDocument::fromJson(report::JsonOutput(one).toUtf8())
                                 .object()
                                 .value(QStringLiteral("targets"))
                                 .toArray()[0]
                                 .toObject();
  EXPECT_TRUE(target.value(QStringLiteral("volume_cluster_bytes")).isNull());
  EXPECT_TRUE(target.value(QStringLiteral("band")).isNull());
  EXPECT_EQ(target.value(QStringLiteral("clusters")).toArray().size(), 7);
  for (const auto& cluster : target.value(QStringLiteral("clusters")).toArray()) {
    EXPECT_FALSE(cluster.toObject().value(QStringLiteral("own")).toBool());
  }
  // In CSV, the summary record leaves real bytes, volume cluster size and band empty rather than
  // writing 0.
  EXPECT_TRUE(report::CsvOutput(one).contains(
      QStringLiteral("\r\n2,summary,C:,/home/anna,3,3,6000,,,,,,,,,,,,,,\r\n")));
}

TEST(MachineOutputTest, GoldenJson) {
  // Format name and version 2 open the document. slack_percent keeps four decimals (6288 / 12288 =
  // 51.1719). real_bytes is null when not measured, and own marks the row whose size equals
  // volume_cluster_bytes.
  EXPECT_EQ(report::JsonOutput(TwoTargets()), QStringLiteral(R"({
  "format": "clustomat-report",
  "version": 2,
  "targets": [
    {
      "target": "C:",
      "path": "/home/anna",
      "files": 3,
      "distinct_files": 3,
      "net_bytes": 6000,
      "real_bytes": null,
      "volume_cluster_bytes": 4096,
      "band": 4,
      "clusters": [
        {"cluster_bytes": 512, "allocated_bytes": 6144, "slack_bytes": 144, "slack_percent": 2.3438, "own": false},
        {"cluster_bytes": 1024, "allocated_bytes": 6144, "slack_bytes": 144, "slack_percent": 2.3438, "own": false},
        {"cluster_bytes": 2048, "allocated_bytes": 8192, "slack_bytes": 2192, "slack_percent": 26.7578, "own": false},
        {"cluster_bytes": 4096, "allocated_bytes": 12288, "slack_bytes": 6288, "slack_percent": 51.1719, "own": true},
        {"cluster_bytes": 8192, "allocated_bytes": 16384, "slack_bytes": 10384, "slack_percent": 63.3789, "own": false},
        {"cluster_bytes": 16384, "allocated_bytes": 32768, "slack_bytes": 26768, "slack_percent": 81.6895, "own": false},
        {"cluster_bytes": 32768, "allocated_bytes": 65536, "slack_bytes": 59536, "slack_percent": 90.8447, "own": false}
      ],
      "left_out": []
    },
    {
      "target": "../karte",
      "path": "/media/karte, \"neu\"",
      "files": 3,
      "distinct_files": 3,
      "net_bytes": 6000,
      "real_bytes": 12288,
      "volume_cluster_bytes": 65536,
      "band": 4,
      "clusters": [
        {"cluster_bytes": 4096, "allocated_bytes": 12288, "slack_bytes": 6288, "slack_percent": 51.1719, "own": false},
        {"cluster_bytes": 65536, "allocated_bytes": 131072, "slack_bytes": 125072, "slack_percent": 95.4224, "own": true},
        {"cluster_bytes": 1048576, "allocated_bytes": 2097152, "slack_bytes": 2091152, "slack_percent": 99.7139, "own": false}
      ],
      "left_out": [
        {"path": "/media/karte, \"neu\"/privat", "reason": "permission_denied"}
      ]
    }
  ]
}
)"));
}

TEST(MachineOutputTest, GoldenCsv) {
  // One header of 21 columns comes first. Each target then has a summary record, one cluster
  // record per size and one left_out record per folder, and each record fills only its own
  // columns. A field holding a comma or quote is wrapped in quotes with inner quotes doubled, and
  // every record ends in CRLF.
  EXPECT_EQ(report::CsvOutput(TwoTargets()),
            QStringLiteral(
                "version,record,target,path,files,distinct_files,net_bytes,real_bytes,"
                "volume_cluster_bytes,band,cluster_bytes,allocated_bytes,slack_bytes,slack_percent,"
                "own,folder_bytes,file_system,volume_bytes,default,least_slack,reason\r\n"
                "2,summary,C:,/home/anna,3,3,6000,,4096,4,,,,,,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,512,6144,144,2.3438,0,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,1024,6144,144,2.3438,0,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,2048,8192,2192,26.7578,0,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,4096,12288,6288,51.1719,1,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,8192,16384,10384,63.3789,0,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,16384,32768,26768,81.6895,0,,,,,,\r\n"
                "2,cluster,C:,/home/anna,,,,,,,32768,65536,59536,90.8447,0,,,,,,\r\n"
                "2,summary,../karte,\"/media/karte, \"\"neu\"\"\",3,3,6000,12288,65536,4,,,,,,,,,,,"
                "\r\n"
                "2,cluster,../karte,\"/media/karte, \"\"neu\"\"\",,,,,,,4096,12288,6288,51.1719,0,"
                ",,,,,\r\n"
                "2,cluster,../karte,\"/media/karte, \"\"neu\"\"\",,,,,,,65536,131072,125072,95.4224,"
                "1,,,,,,\r\n"
                "2,cluster,../karte,\"/media/karte, \"\"neu\"\"\",,,,,,,1048576,2097152,2091152,"
                "99.7139,0,,,,,,\r\n"
                "2,left_out,../karte,\"/media/karte, \"\"neu\"\"/privat\",,,,,,,,,,,,,,,,,"
                "permission_denied\r\n"));
}

TEST(MachineOutputTest, JsonParsesWithEscapesAndExactNumbers) {
  std::vector<Result> results = TwoTargets();
  // The given target mixes a tab, a backslash, a control character, quotes, a non-ASCII letter, a
  // newline, a zero-width character and code points beyond U+FFFF. All of them must survive a
  // round trip through the parser.
  results[0].target.given = QStringLiteral("tab\there\\ \x01 \"ü\"\nnew line a\u200Bb ") +
                            QString::fromUcs4(U"\U000E0001 \U0001F600");
  results.push_back(reporttest::WorkedExample());
  // A third target has no cluster rows and a net size of 2^70 bytes, beyond any 64-bit integer.
  // The parser must still read it as a number equal to 2^70.
  results.back().clusters.clear();
  results.back().netBytes = report::ExactBytes{1} << 70;
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(report::JsonOutput(results).toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonObject root = document.object();
  EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), report::kFormatVersion);
  const QJsonArray targets = root.value(QStringLiteral("targets")).toArray();
  ASSERT_EQ(targets.size(), 3);
  const QJsonObject first = targets[0].toObject();
  EXPECT_EQ(first.value(QStringLiteral("target")).toString(), results[0].target.given);
  // Invisible characters stay readable in the text, escaped.
  EXPECT_TRUE(report::JsonOutput(results).contains(QStringLiteral("a\\u200bb \\udb40\\udc01 ")));
  EXPECT_TRUE(first.value(QStringLiteral("real_bytes")).isNull());
  EXPECT_EQ(first.value(QStringLiteral("clusters")).toArray()[3].toObject()
                .value(QStringLiteral("slack_bytes")).toInteger(), 6288);
  EXPECT_EQ(targets[1].toObject().value(QStringLiteral("left_out")).toArray().size(), 1);
  EXPECT_DOUBLE_EQ(targets[2].toObject().value(QStringLiteral("net_bytes")).toDouble(),
                   1180591620717411303424.0);
  // An empty result list still gives a document with an empty targets array.
  EXPECT_TRUE(report::JsonOutput({}).contains(QStringLiteral("\"targets\": []")));
}

}  // namespace
