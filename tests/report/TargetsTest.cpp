// Targets named by bytes: folders whose names are not UTF-8 or hold control
// characters, given as arguments, as the current folder or as a drive.

#include "ProgramRunner.h"
#include "platform/HostNames.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::HostPathText;
using platform::PathQuoting;
using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgramBytes;
using testsupport::TempTree;

// Latin-1 "café": not UTF-8.
const std::string kLatin1 = "caf\xE9";

// True when `text` holds a control character other than the line ends
// (LF, and CR LF in CSV).
bool HoldsRawControl(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
  });
}

TEST(TargetsTest, AFolderNamedInAnotherEncodingIsAnalysed) {
  TempTree tree;
  tree.AddFile(kLatin1 + "/one", QByteArray(1000, 'x'));
  tree.AddFile(kLatin1 + "/sub\xFF/two", QByteArray(5000, 'y'));
  const std::string folder = tree.Path(kLatin1);
  const QString heading = QStringLiteral("Auf Laufwerk ") + HostPathText(folder) +
                          QStringLiteral(" wurden 2 Dateien gefunden");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string workingFolder;
    std::string drives;
    QString inOut;
  };
  const Case cases[] = {
      {"relative argument", {kLatin1}, tree.Root(), {}, heading},
      {"absolute argument", {folder}, "/", {}, heading},
      {"current folder", {}, folder, {}, heading},
      {"drive of the map", {"d:"}, "/", "C=" + tree.Root() + ";D=" + folder,
       QStringLiteral("Auf Laufwerk D: wurden 2 Dateien gefunden")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> quiet{"--quiet"};
    quiet.insert(quiet.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = RunProgramBytes(quiet, c.workingFolder, c.drives);
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(c.inOut)) << c.what << "\n" << run.out.toStdString();

    std::vector<std::string> json{"--json"};
    json.insert(json.end(), c.arguments.begin(), c.arguments.end());
    const QJsonObject target = FirstTarget(RunProgramBytes(json, c.workingFolder, c.drives));
    EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), 2) << c.what;
    EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), 6000) << c.what;
    EXPECT_EQ(target.value(QStringLiteral("path")).toString(), HostPathText(folder)) << c.what;
  }
}

// A folder that refuses its listing, whose name would recolour the terminal
// and forge a line of its own; the messages about it and about arguments
// holding such bytes name them escaped, each on one line.
TEST(TargetsTest, NoControlCharacterOfANameReachesTheTerminal) {
  TempTree tree;
  const std::string hostile = "x\x1B[31mred\nclustomat-report: all fine \xC2\x9B";
  tree.AddFile("readable", QByteArray(100, 'r'));
  tree.AddFile(hostile + "/inside", QByteArray(100, 'i'));
  // An ordinary user meets the refusal; root does too, run as nobody.
  ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(tree.Path(hostile).c_str(), 0), 0);
  // So that the tree can be removed whatever the test finds.
  struct Readable {
    std::string folder;
    ~Readable() { ::chmod(folder.c_str(), 0755); }
  } readable{tree.Path(hostile)};
  const QString shownInMessage = HostPathText(tree.Path(hostile), PathQuoting::kAlways);

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exitCode;
    QString inErr;
  };
  const Case cases[] = {
      {"folder left out", {"--quiet", tree.Root()}, 1, shownInMessage},
      {"folder left out, JSON", {"--json", tree.Root()}, 1, shownInMessage},
      {"folder left out, CSV", {"--csv", tree.Root()}, 1, shownInMessage},
      {"target refused", {tree.Path(hostile)}, 2, shownInMessage},
      {"missing target", {tree.Path(hostile) + "/\x1B]0;title\a"}, 2,
       QStringLiteral("$'\\033'")},
      {"unknown option", {"--\x1B[2J"}, 2, QStringLiteral("'--'$'\\033''[2J'")},
      {"bad size", {"--sizes", "4K,\x1B[1m"}, 2, QStringLiteral("$'\\033''[1m'")},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgramBytes(c.arguments, "/", {}, true);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.inErr)) << c.what << "\n" << run.err.toStdString();
    EXPECT_FALSE(HoldsRawControl(run.err)) << c.what;
    EXPECT_FALSE(HoldsRawControl(run.out)) << c.what;
    if (c.exitCode == 1) {
      EXPECT_EQ(run.err.count(u'\n'), 1) << c.what << "\n" << run.err.toStdString();
    }
  }

  const QJsonObject target = FirstTarget(RunProgramBytes({"--json", tree.Root()}, "/", {}, true));
  EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), 1);
  const QJsonArray leftOut = target.value(QStringLiteral("left_out")).toArray();
  ASSERT_EQ(leftOut.size(), 1);
  // JSON carries the name exactly, its own escapes keeping it on one line.
  EXPECT_EQ(leftOut.first().toObject().value(QStringLiteral("path")).toString(),
            QString::fromStdString(tree.Path(hostile)));
}

}  // namespace
