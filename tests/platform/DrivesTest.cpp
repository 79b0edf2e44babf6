#include <gtest/gtest.h>

#include <QDir>
#include <random>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "support/ScopedEnv.h"

namespace {

using platform::DriveMap;
using platform::HostNameToWin;
using platform::RuntimeError;
using platform::WinNameToHost;
using testsupport::ScopedEnv;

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

TEST(DriveMapParse, LabelIsTheFolderAndEntryIsLowerCase) {
  const DriveMap map = DriveMap::Parse("D=/mnt/data;C=/home/me");
  EXPECT_EQ(map.ListEntries(), QStringList({"c: [/home/me]", "d: [/mnt/data]"}));
  EXPECT_EQ(map.EntryFor("/mnt/data/x/y"), "d: [/mnt/data]");
  EXPECT_EQ(map.EntryFor("/home/me"), "c: [/home/me]");
  // Outside every drive, and a sibling whose name merely starts alike.
  EXPECT_EQ(map.EntryFor("/srv"), "c: [/home/me]");
  EXPECT_EQ(map.EntryFor("/mnt/database"), "c: [/home/me]");
  EXPECT_EQ(DriveMap::Parse("").EntryFor("/x"), QString());
  ASSERT_NE(map.Find(u'd'), nullptr);
  EXPECT_EQ(map.Find(u'd')->Root(), "/mnt/data");
  EXPECT_EQ(map.Find(u'E'), nullptr);
}

TEST(DriveMapDefault, HomeIsCAndVolumesFollowWithoutPseudoFileSystems) {
  const DriveMap map = DriveMap::Default();
  ASSERT_FALSE(map.Drives().empty());
  EXPECT_EQ(map.Drives()[0].Letter(), u'C');
  EXPECT_EQ(QString::fromStdString(map.Drives()[0].Root()), QDir::cleanPath(QDir::homePath()));
  char16_t expected = u'C';
  for (const platform::Drive& drive : map.Drives()) {
    EXPECT_EQ(drive.Letter(), QChar(expected++));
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
  EXPECT_EQ(DriveMap::FromEnvironment().ListEntries(), DriveMap::Default().ListEntries());
}

TEST(DriveMapPaths, TranslatesWindowsPathsToHostPaths) {
  const DriveMap map = DriveMap::Parse("C=/home/me;D=/mnt/data");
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
      ADD_FAILURE() << "no error for " << win.toStdString();
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), number) << win.toStdString();
    }
  }
}

TEST(DriveMapPaths, TranslatesHostPathsBackBelowTheDeepestDrive) {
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
  EXPECT_EQ(DriveMap::Parse("C=/").ToWinPath("/usr"), "C:\\usr");
}

TEST(HostNames, MapCharactersWindowsCannotHoldToPrivateUse) {
  const std::pair<std::string, QString> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"back\\slash", QString("back") + QChar(0xF05C) + "slash"},
      {"a:b*c?d\"e<f>g|h", QString("a") + QChar(0xF03A) + "b" + QChar(0xF02A) + "c" +
                               QChar(0xF03F) + "d" + QChar(0xF022) + "e" + QChar(0xF03C) + "f" +
                               QChar(0xF03E) + "g" + QChar(0xF07C) + "h"},
      {"tab\there\x1f", QString("tab") + QChar(0xF009) + "here" + QChar(0xF01F)},
      {"gr\xC3\xBC\xC3\x9F", QString::fromUtf8("gr\xC3\xBC\xC3\x9F")},
      {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"bad\xFF", QString("bad") + QChar(0xF7FF)},
      {"cut\xC3", QString("cut") + QChar(0xF7C3)},
      {"\xC3x", QString(QChar(0xF7C3)) + "x"},
      {"overlong\xC0\xAF", QString("overlong") + QChar(0xF7C0) + QChar(0xF7AF)},
      {"surrogate\xED\xA0\x80",
       QString("surrogate") + QChar(0xF7ED) + QChar(0xF7A0) + QChar(0xF780)},
      // A real U+F05C in a host name must not be read back as a backslash.
      {"real\xEF\x81\x9C", QString("real") + QChar(0xF7EF) + QChar(0xF781) + QChar(0xF79C)},
      {"\xEF\x9F\xBF", QString(QChar(0xF7EF)) + QChar(0xF79F) + QChar(0xF7BF)},
  };
  for (const auto& [host, win] : cases) {
    EXPECT_EQ(HostNameToWin(host), win) << host;
    EXPECT_EQ(WinNameToHost(win), host) << host;
  }
}

TEST(HostNames, RoundTripEveryByteString) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 12);
  // Bytes weighted towards the interesting ones: ASCII specials, UTF-8
  // lead and continuation bytes, and the lead byte of the escape ranges.
  const unsigned char interesting[] = {'a',  '\\', ':',  '*',  0x01, 0x1F, 0x7F, 0x80,
                                       0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0x81, 0x9C,
                                       0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xBF, 0xC3, 0xA4};
  std::uniform_int_distribution<int> pick(0, int(sizeof interesting) + 63);
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    const int n = length(random);
    for (int j = 0; j < n; ++j) {
      const int k = pick(random);
      name += static_cast<char>(k < int(sizeof interesting) ? interesting[k] : 0x20 + k);
    }
    ASSERT_EQ(WinNameToHost(HostNameToWin(name)), name) << i;
  }
}

TEST(HostNames, OtherPrivateUseCharactersAreOrdinaryText) {
  // Only what HostNameToWin produces is decoded; nothing else may turn into
  // a separator, a NUL or a lone byte.
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF041))), "\xEF\x81\x81");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF000))), "\xEF\x80\x80");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF72F))), "\xEF\x9C\xAF");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF700))), "\xEF\x9C\x80");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
