/*
 * Tests platform::DriveMap, which maps drive letters to host folders. It covers parsing spec
 * strings such as "C=/home/me;D=/mnt/data" and raw bytes, adding or replacing one drive, and the
 * drive-list entries. It also covers turning Windows paths into host paths and back, the texts for
 * malformed entries, and the default map built from the home folder and the mounted volumes. Tests
 * that read the environment set the variable through ScopedEnv. Path errors are checked by the
 * number in RuntimeError: the malformed cases expect 52 and the unmapped ones 68.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/ScopedEnv.h"

namespace {

using platform::DriveMap;
using platform::RuntimeError;
using testsupport::ScopedEnv;

// The home folder the user account names.
std::string AccountHome() {
  // getpwuid reads the account database, not HOME, so the result holds while a test changes HOME;
  // with no entry it yields an empty string.
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Flattens a map to letter and folder pairs so whole maps compare with EXPECT_EQ; the letter is
// narrowed from its UTF-16 value.
std::vector<std::pair<char, std::string>> LettersAndRoots(const DriveMap& map) {
  std::vector<std::pair<char, std::string>> result;
  for (const platform::Drive& drive : map.Drives()) {
    result.emplace_back(static_cast<char>(drive.Letter().unicode()), drive.Root());
  }
  return result;
}

TEST(DriveMapParse, KeepsWellFormedEntriesInLetterOrder) {
  struct Case {
    const char* spec;
    std::vector<std::pair<char, std::string>> expected;
  };
  // Letters are upper-cased; trailing slashes and '.' and '..' components go; blank and empty
  // entries are skipped; a repeated letter keeps its last folder. Entries lacking one letter, an
  // '=' and an absolute folder are dropped, and the result is in letter order, so "d=...;c=..."
  // gives C before D.
  const Case cases[] = {
      {"C=/home/me;D=/mnt/data", {{'C', "/home/me"}, {'D', "/mnt/data"}}},
      {"d=/mnt/data/;c=/home/me//", {{'C', "/home/me"}, {'D', "/mnt/data"}}},
      {" E=/ ; ;;", {{'E', "/"}}},
      {"C=/first;C=/second", {{'C', "/second"}}},
      {"C:/x;1=/x;E=relative;F=;G;=/x;HH=/x", {}},
      {"", {}},
      {"Z=/a/./b/../c", {{'Z', "/a/c"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LettersAndRoots(DriveMap::Parse(QString::fromUtf8(c.spec))), c.expected) << c.spec;
  }
}

// One drive stands for another folder; the rest of the map stays.
TEST(DriveMapParse, WithDriveReplacesOrAddsOneLetterInOrder) {
  // WithDrive returns a new map; the last check shows that map itself still has only C and E.
  const DriveMap map = DriveMap::Parse(QStringLiteral("C=/home/me;E=/mnt/e"));
  const struct {
    char letter;
    const char* root;
    std::vector<std::pair<char, std::string>> expected;
  } cases[] = {
      {'c', "/home/me/.run", {{'C', "/home/me/.run"}, {'E', "/mnt/e"}}},
      {'D', "/mnt/d/", {{'C', "/home/me"}, {'D', "/mnt/d"}, {'E', "/mnt/e"}}},
      {'A', "/a", {{'A', "/a"}, {'C', "/home/me"}, {'E', "/mnt/e"}}},
      {'Z', "/z", {{'C', "/home/me"}, {'E', "/mnt/e"}, {'Z', "/z"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LettersAndRoots(map.WithDrive(QChar(c.letter), c.root)), c.expected) << c.letter;
  }
  EXPECT_EQ(LettersAndRoots(map), (std::vector<std::pair<char, std::string>>{
                                      {'C', "/home/me"}, {'E', "/mnt/e"}}));
}

TEST(DriveMapParse, LabelIsTheFolderAndEntryIsLowerCase) {
  const DriveMap map = DriveMap::Parse("D=/mnt/data;C=/home/me");
  // An entry is the lower-case letter, a colon and the folder in brackets, and the list is in
  // letter order.
  EXPECT_EQ(map.ListEntries(), QStringList({"c: [/home/me]", "d: [/mnt/data]"}));
  // EntryFor picks the drive whose folder holds the path.
  EXPECT_EQ(map.EntryFor("/mnt/data/x/y"), "d: [/mnt/data]");
  EXPECT_EQ(map.EntryFor("/home/me"), "c: [/home/me]");
  // Outside every drive, and a sibling whose name merely starts alike.
  EXPECT_EQ(map.EntryFor("/srv"), "c: [/home/me]");
  // Folders are compared by whole components, so /mnt/database is not under /mnt/data; a path
  // under no drive falls back to the first entry, here C.
  EXPECT_EQ(map.EntryFor("/mnt/database"), "c: [/home/me]");
  // A map with no drives gives an empty entry.
  EXPECT_EQ(DriveMap::Parse("").EntryFor("/x"), QString());
  // Find accepts a lower-case letter and returns null for a letter the map lacks.
  ASSERT_NE(map.Find(u'd'), nullptr);
  EXPECT_EQ(map.Find(u'd')->Root(), "/mnt/data");
  EXPECT_EQ(map.Find(u'E'), nullptr);
}

TEST(DriveMapDefault, HomeIsCAndVolumesFollowWithoutPseudoFileSystems) {
  // Depends on the host: C is the cleaned home folder, and any further volumes take consecutive
  // letters from D on, none of them under /proc, /sys or /dev/pts.
  const DriveMap map = DriveMap::Default();
  ASSERT_FALSE(map.Drives().empty());
  EXPECT_EQ(map.Drives()[0].Letter(), u'C');
  EXPECT_EQ(QString::fromStdString(map.Drives()[0].Root()), QDir::cleanPath(QDir::homePath()));
  char16_t expected = u'C';
  for (const platform::Drive& drive : map.Drives()) {
    EXPECT_EQ(drive.Letter(), QChar(expected++));
    // rfind(prefix, 0) is 0 only when the root starts with that prefix.
    EXPECT_NE(drive.Root().rfind("/proc", 0), 0u) << drive.Root();
    EXPECT_NE(drive.Root().rfind("/sys", 0), 0u) << drive.Root();
    EXPECT_NE(drive.Root().rfind("/dev/pts", 0), 0u) << drive.Root();
    EXPECT_TRUE(drive.ListEntry().startsWith(QString(drive.Letter().toLower()) + ": ["));
  }
}

TEST(DriveMapEnvironment, FollowsTheVariablesCurrentValue) {
  {
    ScopedEnv env(platform::kDriveMapVariable, "C=/one");
    const DriveMap& first = DriveMap::FromEnvironment();
    EXPECT_EQ(first.ListEntries(), QStringList({"c: [/one]"}));
    // With the variable unchanged, FromEnvironment returns the same object again.
    EXPECT_EQ(&DriveMap::FromEnvironment(), &first);
    {
      ScopedEnv inner(platform::kDriveMapVariable, "C=/two;D=/three");
      EXPECT_EQ(DriveMap::FromEnvironment().ListEntries(),
                QStringList({"c: [/two]", "d: [/three]"}));
      // A map handed out before the change is still intact.
      EXPECT_EQ(first.ListEntries(), QStringList({"c: [/one]"}));
    }
    EXPECT_EQ(DriveMap::FromEnvironment().ListEntries(), QStringList({"c: [/one]"}));
  }
  ScopedEnv empty(platform::kDriveMapVariable, "");
  // An empty variable yields the same entries as the default map.
  EXPECT_EQ(DriveMap::FromEnvironment().ListEntries(), DriveMap::Default().ListEntries());
}

TEST(DriveMapPaths, TranslatesWindowsPathsToHostPaths) {
  const DriveMap map = DriveMap::Parse("C=/home/me;D=/mnt/data");
  // Either letter case, both slash kinds, doubled and trailing separators, and '..' that cannot
  // climb above the drive root, so C:\a\..\..\..\b gives /home/me/b; \\localhost in any case maps
  // to the host's own root.
  const std::pair<QString, std::string> cases[] = {
      {"C:", "/home/me"},
      {"c:\\", "/home/me"},
      {"C:\\a\\b", "/home/me/a/b"},
      {"C:\\a\\b\\", "/home/me/a/b"},
      {"C:/a//b", "/home/me/a/b"},
      {"d:\\x.tmp", "/mnt/data/x.tmp"},
      {"C:\\a\\..\\..\\..\\b", "/home/me/b"},
      {"C:\\.\\a", "/home/me/a"},
      {"C:\\a\xEF\x81\x9C"
       "b",
       "/home/me/a\\b"},
      {"C:\\\xC3\xA4", "/home/me/\xC3\xA4"},
      {"\\\\localhost\\usr\\bin", "/usr/bin"},
      {"\\\\LocalHost\\", "/"},
      {"\\\\localhost", "/"},
  };
  for (const auto& [win, host] : cases) EXPECT_EQ(map.ToHostPath(win), host) << win.toStdString();
}

TEST(DriveMapPaths, RejectsRelativeMalformedAndUnmappedPaths) {
  const DriveMap map = DriveMap::Parse("C=/home/me");
  const std::pair<QString, int> cases[] = {
      {"", 52},
      {"a\\b", 52},
      {"\\a\\b", 52},
      {"C:a", 52},
      {"1:\\a", 52},
      {"C:\\a*b", 52},
      {"C:\\a:b", 52},
      {"\\\\", 52},
      // Escapes that would put a separator or a NUL into a name.
      {QString("C:\\a") + QChar(0xF02F) + "..", 52},
      {QString("C:\\a") + QChar(0) + "b", 52},
      {"Q:\\a", 68},
      {"\\\\server\\share", 68},
  };
  for (const auto& [win, number] : cases) {
    try {
      map.ToHostPath(win);
      // Reached only when the path was accepted.
      ADD_FAILURE() << "no error for " << win.toStdString();
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), number) << win.toStdString();
    }
  }
}

TEST(DriveMapPaths, TranslatesHostPathsBackBelowTheDeepestDrive) {
  // E=/mnt holds D=/mnt/data, so the deeper drive D takes /mnt/data/x while /mnt/other and
  // /mnt/database go to E; a path under no drive takes the \\localhost form, and a backslash in a
  // host name becomes QChar(0xF05C).
  const DriveMap map = DriveMap::Parse("C=/home/me;D=/mnt/data;E=/mnt");
  const std::pair<std::string, QString> cases[] = {
      {"/home/me", "C:\\"},
      {"/home/me/", "C:\\"},
      {"/home/me/a/b", "C:\\a\\b"},
      {"/mnt/data/x", "D:\\x"},
      {"/mnt/other", "E:\\other"},
      {"/mnt/database", "E:\\database"},
      {"/home/meme", "\\\\localhost\\home\\meme"},
      {"/usr/bin", "\\\\localhost\\usr\\bin"},
      {"/", "\\\\localhost\\"},
      {"/home/me/a\\b", QString("C:\\a") + QChar(0xF05C) + "b"},
  };
  for (const auto& [host, win] : cases) {
    EXPECT_EQ(map.ToWinPath(host), win) << host;
    EXPECT_EQ(map.ToHostPath(win),
              host.size() > 1 && host.back() == '/' ? host.substr(0, host.size() - 1) : host)
        << host;
  }
  EXPECT_THROW(map.ToWinPath("relative/path"), RuntimeError);
  // With C mapped to /, every absolute path lies under C.
  EXPECT_EQ(DriveMap::Parse("C=/").ToWinPath("/usr"), "C:\\usr");
}

TEST(DriveMapParse, NamesEachMalformedEntry) {
  // Each bad entry gives one problem text that quotes the entry in German quotation marks and says
  // what was expected.
  const std::pair<const char*, QStringList> cases[] = {
      {"C=/home/me;D=/mnt/data", {}},
      {"C", {"\u201EC\u201C", "Buchstabe=Ordner"}},
      {"C=", {"\u201EC=\u201C", "kein Ordner"}},
      {"1=/x", {"\u201E1=/x\u201C", "Buchstabe=Ordner"}},
      {"C=relative", {"\u201EC=relative\u201C", "absoluter Pfad"}},
      {"C:/x", {"\u201EC:/x\u201C", "Buchstabe=Ordner"}},
  };
  for (const auto& [spec, expected] : cases) {
    const DriveMap map = DriveMap::Parse(QString::fromUtf8(spec));
    if (expected.isEmpty()) {
      EXPECT_TRUE(map.Problems().isEmpty()) << spec;
      continue;
    }
    ASSERT_EQ(map.Problems().size(), 1) << spec;
    for (const QString& part : expected) {
      EXPECT_TRUE(map.Problems()[0].contains(part)) << spec << ": "
                                                    << map.Problems()[0].toStdString();
    }
    // Each problem text also names the variable CLUSTOMAT_DRIVES.
    EXPECT_TRUE(map.Problems()[0].contains(QStringLiteral("CLUSTOMAT_DRIVES")));
  }
  // Problems are counted per entry: two bad entries out of three give two texts.
  EXPECT_EQ(DriveMap::Parse("C;D=/d;E=").Problems().size(), 2);
}

TEST(DriveMapEnvironment, WritesTheProblemsToStandardErrorOnce) {
  ScopedEnv env(platform::kDriveMapVariable, "C=relativ;D=/mnt/daten");
  testing::internal::CaptureStderr();
  DriveMap::FromEnvironment();
  DriveMap::FromEnvironment();
  const std::string written = testing::internal::GetCapturedStderr();
  // The entry appears in German quotation marks.
  EXPECT_NE(written.find("\xE2\x80\x9E" "C=relativ\xE2\x80\x9C"), std::string::npos) << written;
  // The first and last places the entry appears must coincide, so the second call with the same
  // value wrote nothing more.
  EXPECT_EQ(written.find("C=relativ"), written.rfind("C=relativ")) << "written twice: " << written;
}

TEST(DriveMapVariable, AnotherProcessGetsTheSameFolders) {
  // Includes a folder with a blank, one given as raw bytes and the host's default map; each must
  // come back from ToVariable and ParseBytes with the same letters and folders and with no
  // problems.
  const DriveMap maps[] = {
      DriveMap::Parse("C=/home/me;D=/mnt/my data;Q=/"),
      DriveMap::ParseBytes("C=/home/caf\xE9;E=/media/\xC3\xA4"),
      DriveMap::Default(),
  };
  for (const DriveMap& map : maps) {
    const QByteArray variable = map.ToVariable();
    const DriveMap again = DriveMap::ParseBytes(variable.toStdString());
    EXPECT_EQ(LettersAndRoots(again), LettersAndRoots(map)) << variable.toStdString();
    EXPECT_TRUE(again.Problems().isEmpty()) << variable.toStdString();
  }
  // ParseBytes keeps the folder bytes exactly as given.
  EXPECT_EQ(LettersAndRoots(maps[1])[0].second, "/home/caf\xE9");

  // The syntax has no room for a ';' inside a folder: refused, not split.
  ScopedEnv home("HOME", "/home/a;b");
  // A HOME containing ';' makes ToVariable of the default map raise error 52.
  EXPECT_EQ(testsupport::ErrorOf([] { DriveMap::Default().ToVariable(); }), 52);
}

TEST(DriveMapDefault, AnUnsetHomeNeverMakesTheWholeHostDriveC) {
  // An empty, unset, root or root-equivalent HOME must not make C the whole host: C is either the
  // account's home from the user database, or absent with a problem that names HOME.
  for (const char* home : {static_cast<const char*>(""), static_cast<const char*>(nullptr),
                           static_cast<const char*>("/"), static_cast<const char*>("//./")}) {
    SCOPED_TRACE(home == nullptr ? "unset" : home);
    ScopedEnv env("HOME", home == nullptr ? QByteArray() : QByteArray(home));
    // For the unset case, the variable is removed after ScopedEnv has set it empty.
    if (home == nullptr) ::unsetenv("HOME");
    const DriveMap map = DriveMap::Default();
    const platform::Drive* c = map.Find(u'C');
    if (c == nullptr) {
      ASSERT_FALSE(map.Problems().isEmpty());
      EXPECT_TRUE(map.Problems()[0].contains(QStringLiteral("HOME")));
    } else {
      EXPECT_NE(c->Root(), "/");
      EXPECT_EQ(c->Root(), AccountHome());
    }
  }
}

}  // namespace
