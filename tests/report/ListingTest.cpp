// Listings from other tools: their numbers against a walk of the same tree,
// and malformed input refused with the line named.

#include "report/Listing.h"

#include "ProgramRunner.h"
#include "report/Options.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::TempTree;

report::Result FromText(const std::string& text, report::Request request = {}) {
  if (request.clusterSizes.empty()) request.clusterSizes = report::WindowClusterSizes();
  std::FILE* input = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (text.empty()) input = std::fopen("/dev/null", "r");
  report::Result result;
  try {
    result = report::AnalyseListing(request, input);
  } catch (...) {
    std::fclose(input);
    throw;
  }
  std::fclose(input);
  return result;
}

// Files, net bytes and the allocation at every size of two JSON targets;
// at the walk's own size only at least as much in the walk, which counts
// the folders too where the allocation model knows its file system.
void ExpectSameNumbers(const QJsonObject& walk, const QJsonObject& listing, const char* what) {
  for (const char* field : {"files", "distinct_files", "net_bytes"}) {
    EXPECT_EQ(listing.value(QLatin1StringView(field)).toInteger(),
              walk.value(QLatin1StringView(field)).toInteger())
        << what << " " << field;
  }
  const QJsonArray a = walk.value(QStringLiteral("clusters")).toArray();
  const QJsonArray b = listing.value(QStringLiteral("clusters")).toArray();
  ASSERT_EQ(a.size(), b.size()) << what;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const qint64 walked = a[i].toObject().value(QStringLiteral("allocated_bytes")).toInteger();
    const qint64 listed = b[i].toObject().value(QStringLiteral("allocated_bytes")).toInteger();
    const qint64 size = a[i].toObject().value(QStringLiteral("cluster_bytes")).toInteger();
    if (a[i].toObject().value(QStringLiteral("own")).toBool()) {
      EXPECT_GE(walked, listed) << what << " at " << size;
    } else {
      EXPECT_EQ(listed, walked) << what << " at " << size;
    }
  }
}

TEST(ListingTest, PlainSizesAndLinkedFiles) {
  const report::Result result = FromText("1000\n  5000 \r\n0\n4096 2 2049:77\n4096 2 2049:77\n");
  EXPECT_EQ(result.found, 5);  // every path
  EXPECT_EQ(result.files, 4);  // the second link of 2049:77 once
  EXPECT_EQ(result.netBytes, report::ExactBytes{10096});
  EXPECT_EQ(result.volumeClusterBytes, 0u);  // a listing knows no volume
  EXPECT_FALSE(result.realBytes.has_value());
  EXPECT_EQ(FromText("").found, 0);
  EXPECT_EQ(FromText("7").netBytes, report::ExactBytes{7});  // no final line feed
}

TEST(ListingTest, MalformedInputNamesItsLine) {
  struct Case {
    const char* text;
    std::int64_t line;
  };
  const std::vector<Case> cases = {
      {"12\n13x\n", 2},
      {"12\n\n5\n", 2},
      {"-5\n", 1},
      {"1.5\n", 1},
      {"1 2\n", 1},
      {"4\n4\n9223372036854775808\n", 3},
      {"0x10\n", 1},
      {"[1,2,{},\n[{\"name\":\"/r\"},\n{\"asize\":5}]]", 3},  // an entry without name
      {"[1,2,{},\n[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":-5}]]", 2},
      {"[2,0,{},[{\"name\":\"/r\"}]]", 1},                   // another format
      {"[1,2,{},[{\"name\":\"/r\"},\n{\"name\":\"f\"}", 2},  // cut off
      {"[1,2,{},[{\"name\":\"/r\"}]] x", 1},
  };
  for (const Case& c : cases) {
    try {
      FromText(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const report::ListingError& error) {
      EXPECT_EQ(error.Line(), c.line) << c.text;
      EXPECT_TRUE(error.Message().contains(QString::number(c.line))) << c.text;
    }
  }
  EXPECT_THROW(FromText("\x28\xb5\x2f\xfd"), report::ListingError);  // compressed
}

// A tree and the export ncdu would write of it, by hand: files, a hard link,
// a symbolic link, a dot-file, an unreadable folder, a mount point it did
// not enter, escapes in a name.
class ExportTest : public testing::Test {
 protected:
  ExportTest() {
    tree_.AddFile("one", QByteArray(1000, 'x'));
    tree_.AddFile("sub/two", QByteArray(5000, 'y'));
    tree_.AddHardLink("sub/two-again", "sub/two");
    tree_.AddSymlink("sub/link", "two");
    tree_.AddFile(".dot", QByteArray(10, 'z'));
    tree_.AddFile("sub/deep/sp\xc3\xa4t \"q\"", QByteArray(70000, 'q'));
    for (int i = 0; i < 20; ++i) tree_.AddFile("tiny/t" + std::to_string(i), QByteArray(1, 't'));
  }

  QByteArray Export() const {
    return QByteArray(
               "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
               "[{\"name\":\"") +
           QByteArray::fromStdString(tree_.Root()) +
           QByteArray(
               "\",\"asize\":4096,\"dsize\":4096,\"dev\":2049,\"ino\":1},\n"
               "{\"name\":\"one\",\"asize\":1000,\"dsize\":4096,\"ino\":2},\n"
               "{\"name\":\".dot\",\"asize\":10,\"dsize\":4096,\"ino\":3},\n"
               "[{\"name\":\"sub\",\"asize\":4096,\"dsize\":4096,\"ino\":4},\n"
               " {\"name\":\"two\",\"asize\":5000,\"dsize\":8192,\"ino\":5,\"hlnkc\":true},\n"
               " {\"name\":\"two-again\",\"asize\":5000,\"dsize\":8192,\"ino\":5,\"nlink\":2},\n"
               " {\"name\":\"link\",\"asize\":3,\"notreg\":true,\"ino\":6},\n"
               " [{\"name\":\"deep\",\"asize\":4096,\"dsize\":4096,\"ino\":7},\n"
               "  {\"name\":\"sp\\u00e4t "
               "\\\"q\\\"\",\"asize\":70000,\"dsize\":73728,\"ino\":8}]],\n"
               "[{\"name\":\"tiny\",\"asize\":4096,\"dsize\":4096,\"ino\":9}") +
           TinyEntries() +
           QByteArray(
               "],\n"
               "{\"name\":\"media\",\"excluded\":\"otherfs\"}]]\n");
  }

  QByteArray TinyEntries() const {
    QByteArray out;
    for (int i = 0; i < 20; ++i) {
      out += ",{\"name\":\"t" + QByteArray::number(i) +
             "\",\"asize\":1,\"dsize\":4096,\"ino\":" + QByteArray::number(100 + i) + "}";
    }
    return out;
  }

  QString Root() const { return QString::fromStdString(tree_.Root()); }

  TempTree tree_;
};

TEST_F(ExportTest, ExportGivesTheNumbersOfTheWalk) {
  const ProgramRun walk = RunProgram({QStringLiteral("--all"), QStringLiteral("--json"), Root()});
  ASSERT_EQ(walk.exitCode, 0) << walk.err.toStdString();
  const ProgramRun listing =
      RunProgram({QStringLiteral("--from"), QStringLiteral("-"), QStringLiteral("--json")},
                 {.input = Export()});
  ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
  ExpectSameNumbers(FirstTarget(walk), FirstTarget(listing), "export");
  EXPECT_EQ(FirstTarget(listing).value(QStringLiteral("files")).toInteger(), 26);
  EXPECT_EQ(FirstTarget(listing).value(QStringLiteral("distinct_files")).toInteger(), 25);

  // Ranked alike: the folder of many tiny files first, named by the export's path.
  const QStringList top = {QStringLiteral("--json"), QStringLiteral("--top"), QStringLiteral("2"),
                           QStringLiteral("--at"), QStringLiteral("4K")};
  const ProgramRun walkTop = RunProgram(top + QStringList{QStringLiteral("--all"), Root()});
  const ProgramRun listingTop = RunProgram(
      top + QStringList{QStringLiteral("--from"), QStringLiteral("-")}, {.input = Export()});
  ASSERT_EQ(listingTop.exitCode, 0) << listingTop.err.toStdString();
  EXPECT_EQ(FirstTarget(listingTop).value(QStringLiteral("top_folders")),
            FirstTarget(walkTop).value(QStringLiteral("top_folders")));
  EXPECT_EQ(FirstTarget(listingTop)
                .value(QStringLiteral("top_folders"))
                .toArray()[0]
                .toObject()
                .value(QStringLiteral("path"))
                .toString(),
            Root() + QStringLiteral("/tiny"));
}

// What a walker that has no names gives: one size per line from find.
TEST_F(ExportTest, FindListingGivesTheNumbersOfTheWalk) {
  struct Case {
    const char* what;
    QStringList walkOptions;
    QStringList findArguments;
  };
  const std::vector<Case> cases = {
      // Regular files only, no hard links: sizes alone are exact.
      {"sizes",
       {QStringLiteral("--exclude"), QStringLiteral("sub")},
       {QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("!"), QStringLiteral("-path"),
        QStringLiteral("*/sub/*"), QStringLiteral("-printf"), QStringLiteral("%s\\n")}},
      // Everything but folders, with links and identity: hard links once.
      {"identity",
       {},
       {QStringLiteral("!"), QStringLiteral("-type"), QStringLiteral("d"),
        QStringLiteral("-printf"), QStringLiteral("%s %n %D:%i\\n")}},
  };
  for (const Case& c : cases) {
    QProcess find;
    find.start(QStringLiteral("find"), QStringList{Root()} + c.findArguments);
    ASSERT_TRUE(find.waitForFinished()) << c.what;
    const QByteArray sizes = find.readAllStandardOutput();
    ASSERT_FALSE(sizes.isEmpty()) << c.what;
    const ProgramRun walk = RunProgram(
        c.walkOptions + QStringList{QStringLiteral("--all"), QStringLiteral("--json"), Root()});
    const ProgramRun listing =
        RunProgram({QStringLiteral("--from"), QStringLiteral("-"), QStringLiteral("--json")},
                   {.input = sizes});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    ExpectSameNumbers(FirstTarget(walk), FirstTarget(listing), c.what);
  }
}

// A malformed listing gives a message naming its line, exit status 2 and
// nothing on standard output, in every format; a file -o names keeps what
// it held.
TEST_F(ExportTest, MalformedListingPrintsNothing) {
  tree_.AddFile("out.json", QByteArray("earlier"));
  const QString out = Root() + QStringLiteral("/out.json");
  for (const QStringList& format :
       {QStringList{}, QStringList{QStringLiteral("--json")},
        QStringList{QStringLiteral("--csv"), QStringLiteral("-o"), out}}) {
    const ProgramRun run = RunProgram(
        format + QStringList{QStringLiteral("--from"), QStringLiteral("-")},
        {.language = QStringLiteral("en_US.UTF-8"), .input = QByteArray("100\n200\nabc\n300\n")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("clustomat-report: standard input: line 3: 'abc' is not a "
                                      "size in bytes (one number a line, or size, number of "
                                      "links and identity)\n"));
  }
  QFile kept(out);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
}

// The message of each fault quotes the line as it came, escaped as names
// are, so that what the user sees is what is wrong; nothing from the line
// reaches the terminal raw.
TEST(ListingMessagesTest, EachFaultHasItsMessage) {
  struct Case {
    QByteArray input;
    const char* message;
  };
  const char* const notASize =
      " is not a size in bytes (one number a line, or size, number of links and identity)";
  const std::vector<Case> cases = {
      {"100 1\n", "line 1: '100 1'"},
      {"5\n100 x 5:7\n", "line 2: '100 x 5:7'"},
      {"100 2 1:2 x\n", "line 1: '100 2 1:2 x'"},
      {QByteArray("100\0\n", 5), "line 1: '100'$'\\000'"},
      {"7\n10\r0\n", "line 2: '10'$'\\r''0'"},
      {"\x1b[2J\n", "line 1: $'\\033''[2J'"},
      {"12\n\n5\n", "line 2 is empty"},
      {"1\n  \t \n", "line 2 is empty"},
      {"99999999999999999999\n", "line 1: the number is above 2^63 - 1"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram({QStringLiteral("--from"), QStringLiteral("-")},
                                      {.language = QStringLiteral("en_US.UTF-8"), .input = c.input});
    EXPECT_EQ(run.exitCode, 2) << c.message;
    QString expected = QStringLiteral("clustomat-report: standard input: ") +
                       QString::fromUtf8(c.message);
    if (expected.contains(u'\'')) expected += QString::fromUtf8(notASize);
    EXPECT_EQ(run.err.toStdString(), (expected + u'\n').toStdString());
  }
}

// A byte-order mark before a listing or an export is no part of it; an
// empty listing is a result with no files, and says so.
TEST(ListingMessagesTest, ByteOrderMarkAndEmptyInput) {
  const QByteArray mark("\xEF\xBB\xBF");
  for (const QByteArray& input :
       {mark + "100\n5\n", mark + "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":105}]]"}) {
    const ProgramRun run =
        RunProgram({QStringLiteral("--from"), QStringLiteral("-"), QStringLiteral("--json")},
                   {.input = input});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(FirstTarget(run).value(QStringLiteral("net_bytes")).toInteger(), 105);
  }
  for (const QByteArray& input : {QByteArray(), mark, QByteArray("\n\n")}) {
    const ProgramRun run = RunProgram({QStringLiteral("--from"), QStringLiteral("-")},
                                      {.language = QStringLiteral("en_US.UTF-8"), .input = input});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              QStringLiteral("clustomat-report: standard input: the listing is empty: no files\n"));
  }
}

// Hard links in exports: ncdu gives the inode on every link, gdu only on
// the links after the first it met. Counted once per inode where it is
// given; what cannot be matched is said in one line, never counted twice
// without a word.
TEST(ListingLinksTest, LinksCountOncePerInodeOrAreNamed) {
  struct Case {
    const char* what;
    QByteArray program;
    QByteArray entries;
    std::int64_t files;
    std::int64_t distinct;
    std::int64_t net;
    const char* note;
  };
  const std::vector<Case> cases = {
      {"ncdu, every link marked", "ncdu",
       "{\"name\":\"a\",\"asize\":1000,\"ino\":7,\"hlnkc\":true,\"nlink\":3},"
       "{\"name\":\"b\",\"asize\":1000,\"ino\":7,\"hlnkc\":true,\"nlink\":3},"
       "[{\"name\":\"d\"},{\"name\":\"c\",\"asize\":1000,\"ino\":7,\"hlnkc\":true,\"nlink\":3}],"
       "{\"name\":\"x\",\"asize\":10,\"ino\":7,\"dev\":9,\"hlnkc\":true},"
       "{\"name\":\"plain\",\"asize\":5}",
       5, 3, 1015, nullptr},
      {"gdu, the first link unmarked", "gdu",
       "{\"name\":\"a\",\"asize\":1000},"
       "{\"name\":\"b\",\"asize\":1000,\"ino\":7,\"hlnkc\":true},"
       "{\"name\":\"c\",\"asize\":1000,\"ino\":7,\"hlnkc\":true},"
       "{\"name\":\"e\",\"asize\":300},"
       "{\"name\":\"f\",\"asize\":300,\"ino\":8,\"hlnkc\":true}",
       5, 4, 2600,
       "gdu gives the inode only on the further links of a file, not on the first: the net "
       "bytes may be up to 1300 bytes (2 files with several links) too high"},
      {"gdu without links", "gdu", "{\"name\":\"a\",\"asize\":1000}", 1, 1, 1000, nullptr},
      {"linked, no inode", "other",
       "{\"name\":\"a\",\"asize\":1000,\"nlink\":2},{\"name\":\"b\",\"asize\":1000,\"hlnkc\":true}",
       2, 2, 2000, "2 entries with several links give no inode: each of their links is counted"},
  };
  for (const Case& c : cases) {
    const QByteArray input = "[1,2,{\"progname\":\"" + c.program + "\"},[{\"name\":\"/r\"}," +
                             c.entries + "]]";
    const ProgramRun run =
        RunProgram({QStringLiteral("--from"), QStringLiteral("-"), QStringLiteral("--json")},
                   {.language = QStringLiteral("en_US.UTF-8"), .input = input});
    EXPECT_EQ(run.exitCode, 0) << c.what;
    const QJsonObject target = FirstTarget(run);
    EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), c.files) << c.what;
    EXPECT_EQ(target.value(QStringLiteral("distinct_files")).toInteger(), c.distinct) << c.what;
    EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), c.net) << c.what;
    EXPECT_EQ(run.err, c.note == nullptr ? QString()
                                         : QStringLiteral("clustomat-report: standard input: ") +
                                               QString::fromUtf8(c.note) + u'\n')
        << c.what;
  }
}

}  // namespace
