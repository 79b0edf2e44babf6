#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/HostNames.h"

namespace {

using platform::HostNameToWin;
using platform::WinNameToHost;
using platform::HostPathText;
using platform::PathQuoting;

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

struct ShownPath {
  std::string path;
  const char* whenNeeded;  // UTF-8
  const char* always;      // UTF-8
};

const ShownPath kShownPaths[] = {
    {"/home/anna", "/home/anna", "'/home/anna'"},
    {"/tmp/Bob's files", "/tmp/Bob's files", "'/tmp/Bob'\\''s files'"},
    {"/tmp/gr\xC3\xBC\xC3\x9F", "/tmp/gr\xC3\xBC\xC3\x9F", "'/tmp/gr\xC3\xBC\xC3\x9F'"},
    // A real replacement character is a character like any other; a byte
    // that is not UTF-8 is shown by its value.
    {"/tmp/\xEF\xBF\xBD", "/tmp/\xEF\xBF\xBD", "'/tmp/\xEF\xBF\xBD'"},
    {"/tmp/caf\xE9", "'/tmp/caf'$'\\351'", "'/tmp/caf'$'\\351'"},
    {"\xFF", "$'\\377'", "$'\\377'"},
    {"/tmp/a\x1B[31mb", "'/tmp/a'$'\\033''[31mb'", "'/tmp/a'$'\\033''[31mb'"},
    {"/tmp/a\nforged: line", "'/tmp/a'$'\\n''forged: line'", "'/tmp/a'$'\\n''forged: line'"},
    {"\t\r\a\b\v\f\x7F", "$'\\t\\r\\a\\b\\v\\f\\177'", "$'\\t\\r\\a\\b\\v\\f\\177'"},
    // C1 controls (a terminal takes U+009B for the escape sequence's
    // opener), line and paragraph separators, bidirectional overrides.
    {"/tmp/\xC2\x9B" "31m", "'/tmp/'$'\\302\\233''31m'", "'/tmp/'$'\\302\\233''31m'"},
    {"/a\xE2\x80\xA8z", "'/a'$'\\342\\200\\250''z'", "'/a'$'\\342\\200\\250''z'"},
    {"/a\xE2\x80\xAEz", "'/a'$'\\342\\200\\256''z'", "'/a'$'\\342\\200\\256''z'"},
    // Invisible format characters: "ab" and "a<zero-width space>b" must not
    // look alike, nor names with a word joiner, a byte order mark or a
    // tag character (beyond U+FFFF) in them.
    {"/a\xE2\x80\x8B" "b", "'/a'$'\\342\\200\\213''b'", "'/a'$'\\342\\200\\213''b'"},
    {"/a\xE2\x81\xA0" "b", "'/a'$'\\342\\201\\240''b'", "'/a'$'\\342\\201\\240''b'"},
    {"/a\xEF\xBB\xBF" "b", "'/a'$'\\357\\273\\277''b'", "'/a'$'\\357\\273\\277''b'"},
    {"/a\xF3\xA0\x80\x81" "b", "'/a'$'\\363\\240\\200\\201''b'",
     "'/a'$'\\363\\240\\200\\201''b'"},
    // What could pass for a quoted form is quoted itself.
    {"'/x'", "''\\''/x'\\'''", "''\\''/x'\\'''"},
    {"$'\\n'", "'$'\\''\\n'\\'''", "'$'\\''\\n'\\'''"},
    {"", "", "''"},
};

bool IsShownRaw(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
         c.category() == QChar::Other_Format;
}

TEST(HostPathText, ShowsPathsAsTheShellQuotesThem) {
  for (const ShownPath& c : kShownPaths) {
    EXPECT_EQ(HostPathText(c.path), QString::fromUtf8(c.whenNeeded)) << c.path;
    EXPECT_EQ(HostPathText(c.path, PathQuoting::kAlways), QString::fromUtf8(c.always)) << c.path;
  }
}

TEST(HostPathText, TheShellReadsEveryTextBackAsItsPath) {
  const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
  if (bash.isEmpty()) GTEST_SKIP() << "no bash to read the texts back";
  QString script = QStringLiteral("printf '%s\\0'");
  std::vector<std::string> expected;
  for (const ShownPath& c : kShownPaths) {
    script += u' ' + HostPathText(c.path, PathQuoting::kAlways);
    expected.push_back(c.path);
    // Where it needs no quoting, a path is shown as it is, not as a word
    // for the shell.
    const QString shown = HostPathText(c.path);
    if (shown == QString::fromUtf8(c.path.data(), qsizetype(c.path.size()))) continue;
    script += u' ' + shown;
    expected.push_back(c.path);
  }
  QProcess shell;
  shell.start(bash, {QStringLiteral("-c"), script});
  ASSERT_TRUE(shell.waitForFinished(10000));
  std::vector<std::string> read;
  for (const QByteArray& word : shell.readAllStandardOutput().split('\0')) {
    read.push_back(word.toStdString());
  }
  read.pop_back();  // what follows the last NUL
  EXPECT_EQ(read, expected);
}

TEST(HostPathText, NoTwoPathsLookTheSameAndNoneBreaksTheLine) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> length(0, 6);
  const unsigned char interesting[] = {'/',  'a',  '\'', '$',  '\\', 'n',  0x1B, '\n',
                                       0x7F, 0xC2, 0x9B, 0xE2, 0x80, 0xA8, 0xAE, 0xC3,
                                       0xA4, 0xFF, 0xEF, 0xBF, 0xBD, 0xED, 0xDC, 0x00,
                                       0x8B, 0xBB};
  std::uniform_int_distribution<int> pick(0, int(sizeof interesting) - 1);
  std::set<std::string> paths;
  std::set<QString> whenNeeded;
  std::set<QString> always;
  for (int i = 0; i < 30000; ++i) {
    std::string path;
    const int n = length(random);
    for (int j = 0; j < n; ++j) path += static_cast<char>(interesting[pick(random)]);
    if (!paths.insert(path).second) continue;
    const QString shown = HostPathText(path);
    ASSERT_TRUE(std::none_of(shown.begin(), shown.end(), IsShownRaw)) << path;
    ASSERT_TRUE(whenNeeded.insert(shown).second) << path;
    ASSERT_TRUE(always.insert(HostPathText(path, PathQuoting::kAlways)).second) << path;
    ASSERT_EQ(platform::ArgumentBytes(platform::ArgumentText(path)), path);
  }
}

TEST(ArgumentText, KeepsUtf8AsTextAndOtherBytesApart) {
  EXPECT_EQ(platform::ArgumentText("--sizes=4K"), QStringLiteral("--sizes=4K"));
  EXPECT_EQ(platform::ArgumentText("gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(platform::ArgumentText("caf\xE9"), QString("caf") + QChar(0xDCE9));
  EXPECT_EQ(platform::ArgumentBytes(QString("caf") + QChar(0xDCE9)), "caf\xE9");
}

}  // namespace
