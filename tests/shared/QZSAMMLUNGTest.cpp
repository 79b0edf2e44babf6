/*
 * Tests the QZSAMMLUNG helpers against a drive C: that an environment variable maps onto a
 * temporary tree. The tests cover which paths count as existing files, how the system version is
 * packed into one number and a text, which child object loses its visibility, and what gets opened
 * or shown. Recorders stand in for the shell opener and the message box while they live, so each
 * test reads back the calls instead of starting anything. The help lookup searches the program's
 * own folder, so HelpLookup copies this test binary into a fresh folder, runs only HelpLookupChild
 * there, and compares the lines that child writes to a file.
 */
#include "shared/QZSAMMLUNG.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "support/ErrorOf.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::ErrorOf;

using testsupport::ScopedEnv;
using testsupport::TempTree;

// Maps drive C: to a fresh temporary tree.
class DriveC : public testing::Test {
 protected:
  // drives_ is an optional so that the mapping "C=<root>" can be built once tree_ has its root.
  // Being declared after tree_, it is destroyed first, so the variable is restored before the tree
  // goes.
  void SetUp() override {
    drives_.emplace(platform::kDriveMapVariable, QByteArray::fromStdString("C=" + tree_.Root()));
  }
  TempTree tree_;
  std::optional<ScopedEnv> drives_;
};

using FileExistsTest = DriveC;

// Only ordinary, visible files count: the wildcards * and ? may match them, while names starting
// with a dot, folders, a missing parent folder, an unmapped drive, a relative path and an empty
// string all give false.
TEST_F(FileExistsTest, CountsOrdinaryFilesOnly) {
  tree_.AddFile("daten.tmp", "x");
  tree_.AddFile("leer.txt");
  tree_.AddFile(".versteckt.htm", "x");
  tree_.AddFolder("ordner");
  tree_.AddFolder("ordner.htm");
  // Each pair is the path handed to FileExists and the result expected for it.
  const std::pair<const char*, bool> cases[] = {
      {"C:\\daten.tmp", true},
      {"C:\\leer.txt", true},
      {"C:\\*.tmp", true},
      {"C:\\dat?n.*", true},
      {"C:\\.versteckt.htm", false},
      {"C:\\*.htm", false},  // only a hidden file and a folder match
      {"C:\\ordner", false},
      {"C:\\ordner\\", false},
      {"C:\\fehlt.tmp", false},
      {"C:\\fehlt\\daten.tmp", false},
      {"Q:\\daten.tmp", false},  // a drive that is not there
      {"daten.tmp", false},      // no absolute path
      {"", false},
  };
  // The path is streamed with each failure, so a broken case names itself.
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(QZSAMMLUNG::FileExists(QString::fromUtf8(path)), expected) << path;
  }
}

// Major goes into the top byte, minor into the next byte and build into the low 16 bits. For
// example, 4.10.2222 becomes 0x04, 0x0A and 0x08AE, which gives 0x040A08AE. The text repeats the
// three parts without anything after the slash.
TEST(GetOsVersion, PacksTheSystemsOfTheVersionTable) {
  struct Case {
    const char* identity;
    std::int32_t code;
    const char* text;
  };
  // The last case has no build part and expects both results cleared.
  const Case cases[] = {
      {"4.0.950", 0x040003B6, "4.0.950"},      // Windows 95
      {"4.10.1998", 0x040A07CE, "4.10.1998"},  // 98
      {"4.10.2222", 0x040A08AE, "4.10.2222"},  // 98 Second Edition
      {"4.90.3000", 0x045A0BB8, "4.90.3000"},  // ME
      {"4.0.1381/2", 0x04000565, "4.0.1381"},  // NT 4.0
      {"5.0.2195/2", 0x05000893, "5.0.2195"},  // 2000
      {"5.1.2600/2", 0x05010A28, "5.1.2600"},  // XP
      {"127.255.65535/2", 0x7FFFFFFF, "127.255.65535"},
      {"4.10", 0, "0.0.0"},  // a failed query leaves the record clear
  };
  // Each ScopedEnv lives for one iteration only, so the next case starts from the variable
  // restored.
  for (const Case& c : cases) {
    ScopedEnv identity(platform::kWindowsVersionVariable, c.identity);
    EXPECT_EQ(QZSAMMLUNG::GetOsVersion(), c.code) << c.identity;
    EXPECT_EQ(QZSAMMLUNG::OsVersionText(), QString::fromUtf8(c.text)) << c.identity;
  }
}

// An empty identity falls back to 4.10.2222, and the result stays below 0x05000000, the code of
// major version 5.
TEST(GetOsVersion, DefaultsToWindows98SecondEditionBelowTheLimit) {
  ScopedEnv identity(platform::kWindowsVersionVariable, QByteArray());
  EXPECT_EQ(QZSAMMLUNG::GetOsVersion(), 0x040A08AE);
  // This keeps the default on the far side of any check against version 5.0.
  EXPECT_LT(QZSAMMLUNG::GetOsVersion(), 0x05000000);
  EXPECT_EQ(QZSAMMLUNG::OsVersionText(), QStringLiteral("4.10.2222"));
}

// A major of 128 shifted into the top byte passes 0x7FFFFFFF, the largest signed 32-bit value, so
// both functions raise the overflow error instead of returning a negative code.
TEST(GetOsVersion, AMajorVersionOf128Overflows) {
  for (const char* identity : {"128.0.0/2", "255.255.65535/2"}) {
    ScopedEnv env(platform::kWindowsVersionVariable, identity);
    EXPECT_EQ(ErrorOf([] { QZSAMMLUNG::GetOsVersion(); }), platform::kOverflow) << identity;
    EXPECT_EQ(ErrorOf([] { QZSAMMLUNG::OsVersionText(); }), platform::kOverflow) << identity;
  }
}

// The window test checks the real banner widget; here the core sees only
// QObject, on which "visible" is a dynamic property.
TEST(HideMagazineBanner, SetsVisibleFalseOnTheChildNamedImage2) {
  // QObject parents own their children, so every object made here is freed along with window. The
  // banner sits one level down under frame, so the search has to look beyond direct children.
  QObject window;
  auto* frame = new QObject(&window);
  auto* banner = new QObject(frame);
  banner->setObjectName(QStringLiteral("Image2"));
  banner->setProperty("visible", true);
  auto* other = new QObject(&window);
  other->setObjectName(QStringLiteral("Image1"));
  other->setProperty("visible", true);

  // Only the object named Image2 may change. Image1 keeps its true.
  QZSAMMLUNG::HideMagazineBanner(window);
  EXPECT_EQ(banner->property("visible"), QVariant(false));
  EXPECT_EQ(other->property("visible"), QVariant(true));
}

// Without any child named Image2 the call raises the missing-member error rather than doing
// nothing.
TEST(HideMagazineBanner, AWindowWithoutImage2IsAMissingMember) {
  QObject window;
  (new QObject(&window))->setObjectName(QStringLiteral("Image1"));
  EXPECT_EQ(ErrorOf([&] { QZSAMMLUNG::HideMagazineBanner(window); }), platform::kMissingMember);
}

// Records one shell open. Defaulted equality lets whole vectors be compared in one EXPECT_EQ.
struct Opened {
  QString target;
  int show;
  bool operator==(const Opened&) const = default;
};

// Records one message box: its text, icon and caption.
struct Shown {
  QString text;
  platform::MessageIcon icon;
  QString caption;
  bool operator==(const Shown&) const = default;
};

// Records what would be opened and shown.
class Recorders {
 public:
  // Both lambdas capture this and append to the vectors. Because opened and shown are declared
  // before the scoped recorders, they are built before the recorders are installed and destroyed
  // only after the recorders are removed.
  Recorders()
      : open_([this](const QString& t, int show) { opened.push_back({t, show}); }),
        show_([this](const QString& text, platform::MessageIcon icon, const QString& caption) {
          shown.push_back({text, icon, caption});
        }) {}

  std::vector<Opened> opened;
  std::vector<Shown> shown;

 private:
  platform::ScopedShellOpenRecorder open_;
  platform::ScopedMessagePresenter show_;
};

// A show mode of 0 is passed on as 1, while 3 is passed on unchanged. The two site helpers open
// their bare addresses with mode 1, and nothing is shown.
TEST(OpenDocument, ShowModeZeroStandsForNormal) {
  Recorders record;
  QZSAMMLUNG::OpenDocument(QStringLiteral("C:\\hilfe.htm"), 0);
  QZSAMMLUNG::OpenDocument(QStringLiteral("www.kelterwerk.example/ueber_kelterwerk.htm"), 3);
  QZSAMMLUNG::OpenMakerSite();
  QZSAMMLUNG::OpenMagazineSite();
  const std::vector<Opened> expected{{QStringLiteral("C:\\hilfe.htm"), 1},
                                     {QStringLiteral("www.kelterwerk.example/ueber_kelterwerk.htm"), 3},
                                     {QStringLiteral("www.kelterwerk.example"), 1},
                                     {QStringLiteral("www.brunnhall.example"), 1}};
  EXPECT_EQ(record.opened, expected);
  EXPECT_TRUE(record.shown.empty());
}

// The message expected when no help page is found.
const QString kNotFound = QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden ...");
// The message expected after a page has been sent to the browser, given only when confirmation is
// asked for.
const QString kSent = QStringLiteral("HTML-Hilfetext wurde an den Standard-Browser geschickt ...");

using ShowHelpGivenPath = DriveC;

// An existing path is opened with mode 1 whether or not confirmation is asked. The confirming run
// adds one information message.
TEST_F(ShowHelpGivenPath, AnExistingPathIsOpenedAsGiven) {
  tree_.AddFile("Doku/handbuch.htm", "<html></html>");
  for (const bool confirm : {false, true}) {
    Recorders record;
    QString path = QStringLiteral("C:\\Doku\\handbuch.htm");
    QZSAMMLUNG::ShowHelp(path, confirm);
    // ShowHelp takes path by reference. An existing page must leave it untouched.
    EXPECT_EQ(path, QStringLiteral("C:\\Doku\\handbuch.htm"));
    EXPECT_EQ(record.opened, (std::vector<Opened>{{path, 1}}));
    std::vector<Shown> expectedShown;
    if (confirm) {
      expectedShown.push_back({kSent, platform::MessageIcon::kInformation, QStringLiteral("Clustomat")});
    }
    EXPECT_EQ(record.shown, expectedShown) << confirm;
  }
}

// The pages are looked for in the program's own folder. So that each case
// owns that folder, it runs a copy of this test program from a temporary
// folder, which executes HelpLookupChild in place of the parent and writes
// what it opened and showed to a file.
constexpr char kChildOut[] = "CLUSTOMAT_TEST_HELP_OUT";
// The help path that the parent hands the child.
constexpr char kChildPath[] = "CLUSTOMAT_TEST_HELP_PATH";
// "1" asks the child to confirm; any other value does not.
constexpr char kChildConfirm[] = "CLUSTOMAT_TEST_HELP_CONFIRM";

// Runs only in the copied program, where the parent has set the variables. In the normal run it is
// skipped.
TEST(HelpLookupChild, RunsShowHelpForTheParent) {
  if (!qEnvironmentVariableIsSet(kChildOut)) GTEST_SKIP() << "runs in the copy started by HelpLookup";
  // Each opened and shown call becomes one tab-separated line, in that order, and the final line
  // is the path as ShowHelp left it.
  QStringList lines;
  {
    // The recorders are scoped to this block, so they are removed before the output file is
    // written.
    Recorders record;
    QString path = qEnvironmentVariable(kChildPath);
    QZSAMMLUNG::ShowHelp(path, qEnvironmentVariable(kChildConfirm) == QLatin1String("1"));
    for (const Opened& o : record.opened) lines << QStringLiteral("open\t%1\t%2").arg(o.target).arg(o.show);
    for (const Shown& s : record.shown) {
      lines << QStringLiteral("message\t%1\t%2\t%3")
                   .arg(s.text)
                   .arg(s.icon == platform::MessageIcon::kInformation ? "info" : "stop")
                   .arg(s.caption);
    }
    // This shows which page ShowHelp settled on, even when nothing was opened.
    lines << QStringLiteral("path\t") + path;
  }
  // The file the parent named in kChildOut receives the lines joined by newlines, without a
  // trailing newline.
  QFile out(qEnvironmentVariable(kChildOut));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(lines.join(u'\n').toUtf8());
}

// One help-lookup scenario and the lines its child must write.
struct LookupCase {
  const char* name;
  std::vector<std::string> pages;    // files created beside the program
  std::vector<std::string> folders;  // folders created beside the program
  const char* given;                 // the path handed to ShowHelp
  bool confirm;
  QStringList expected;  // the child's lines
};

class HelpLookup : public testing::TestWithParam<LookupCase> {};

// Builds a fresh program folder per case, runs the copied binary there with C: mapped to the
// tree's root, and checks what it recorded.
TEST_P(HelpLookup, FindsThePageBesideTheProgram) {
  const LookupCase& c = GetParam();
  TempTree tree;
  // The canonical root lets the C: mapping agree with the path the child derives for its own
  // folder, even where the temporary folder lies behind a symbolic link.
  const std::string root = QFileInfo(QString::fromStdString(tree.Root())).canonicalFilePath().toStdString();
  tree.AddFolder("prog");
  const QString self = QCoreApplication::applicationFilePath();
  // Placed at <root>/prog, the copy sees its folder as C:\prog through the mapping.
  const QString program = QString::fromStdString(root + "/prog/") + QFileInfo(self).fileName();
  ASSERT_TRUE(QFile::copy(self, program));
  // The copy must be executable by the owner for QProcess to start it.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const std::string& page : c.pages) tree.AddFile("prog/" + page, "<!DOCTYPE html>");
  for (const std::string& folder : c.folders) tree.AddFolder("prog/" + folder);
  // This hidden page exists in every case, for the case that hands it over as the given path.
  tree.AddFile("Doku/.hilfe.htm", "<!DOCTYPE html>");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromUtf8(platform::kDriveMapVariable), QString::fromStdString("C=" + root));
  env.insert(QString::fromUtf8(kChildOut), QString::fromStdString(root + "/out.txt"));
  env.insert(QString::fromUtf8(kChildPath), QString::fromUtf8(c.given));
  env.insert(QString::fromUtf8(kChildConfirm), c.confirm ? QStringLiteral("1") : QStringLiteral("0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The filter makes the copy run HelpLookupChild alone.
  child.start(program, {QStringLiteral("--gtest_filter=HelpLookupChild.*")});
  // The child is given at most 30 seconds.
  ASSERT_TRUE(child.waitForFinished(30000));
  // Standard output and error are merged, so a failing child's output appears with the exit code.
  ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

  QFile out(QString::fromStdString(root + "/out.txt"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << child.readAll().toStdString();
  // Splitting on newlines rebuilds the child's list of lines for one comparison.
  EXPECT_EQ(QString::fromUtf8(out.readAll()).split(u'\n'), c.expected);
}

// kHilfe and kIndex are the two candidate pages as seen through the mapping.
const QString kHilfe = QStringLiteral("C:\\prog\\hilfe.htm");
const QString kIndex = QStringLiteral("C:\\prog\\index.htm");

// hilfe.htm wins over index.htm. A folder of that name is no page. A missing or hidden given path
// is replaced by a found page. With neither page present, path still ends as index.htm, and the
// not-found message is shown because that case confirms. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    ShowHelp, HelpLookup,
    testing::Values(
        LookupCase{"BothPagesOpenHilfe", {"hilfe.htm", "index.htm"}, {}, "", false,
                   {"open\t" + kHilfe + "\t1", "path\t" + kHilfe}},
        LookupCase{"OnlyIndex", {"index.htm"}, {}, "", false, {"open\t" + kIndex + "\t1", "path\t" + kIndex}},
        LookupCase{"NeitherShowsTheMessage", {}, {}, "", true,
                   {"message\t" + kNotFound + "\tinfo\tClustomat", "path\t" + kIndex}},
        LookupCase{"AFolderNamedHilfeIsNoPage", {"index.htm"}, {"hilfe.htm"}, "", false,
                   {"open\t" + kIndex + "\t1", "path\t" + kIndex}},
        LookupCase{"AMissingGivenPathIsReplaced", {"hilfe.htm"}, {}, "C:\\Doku\\fehlt.htm", false,
                   {"open\t" + kHilfe + "\t1", "path\t" + kHilfe}},
        LookupCase{"AHiddenGivenPageIsReplaced", {"index.htm"}, {}, "C:\\Doku\\.hilfe.htm", true,
                   {"open\t" + kIndex + "\t1", "message\t" + kSent + "\tinfo\tClustomat",
                    "path\t" + kIndex}}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

}  // namespace
