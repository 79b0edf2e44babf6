#include "analysis/LeftOut.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cerrno>
#include <iterator>
#include <string>

namespace {

using analysis::LeftOut;

TEST(LeftOutTest, CountsEverythingAndKeepsTheFirstFewWithTheirReasons) {
  analysis::PathList list;
  const auto root = list.AddRoot("/", QStringLiteral("D:\\"));
  const auto var = list.AddFolder(root, "var");
  LeftOut leftOut;
  EXPECT_TRUE(leftOut.Empty());
  EXPECT_EQ(analysis::LeftOutStatus(leftOut), QString());

  for (int i = 0; i < 6; ++i) leftOut.AddFolder(EACCES, list, var);
  leftOut.AddEntry(ENOENT, list, var, "cache.tmp");

  EXPECT_EQ(leftOut.UnreadableFolders(), 6);
  EXPECT_EQ(leftOut.OtherEntries(), 1);
  EXPECT_EQ(leftOut.First().size(), LeftOut::kKept);
  EXPECT_EQ(analysis::LeftOutStatus(leftOut),
            QStringLiteral(" – 6 Ordner nicht lesbar, 1 Eintrag ausgelassen"));
  const QString message = analysis::LeftOutMessage(leftOut);
  EXPECT_TRUE(message.contains(QStringLiteral("\n/var: Zugriff verweigert"))) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringLiteral("… und 2 weitere"))) << message.toStdString();
}

TEST(LeftOutTest, LongPathsAreShortenedInTheMiddle) {
  const QString path = QStringLiteral("/home/anna/") + QString(300, QLatin1Char('x')) +
                       QStringLiteral("/letzter-ordner");
  const QString shown = analysis::ShortenMiddle(path);
  EXPECT_EQ(shown.size(), 90);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/anna/x")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("x/letzter-ordner")));
  EXPECT_TRUE(shown.contains(QChar(u'…')));
  EXPECT_EQ(analysis::ShortenMiddle(QStringLiteral("/kurz")), QStringLiteral("/kurz"));
  EXPECT_EQ(analysis::SystemReason(EIO), QStringLiteral("Ein-/Ausgabefehler"));
  EXPECT_TRUE(analysis::SystemReason(EPROTO).startsWith(QStringLiteral("Systemfehler 71 (")));
}

// Output that programs read names each reason by a code of its own that
// leads back to the error, for the errors the run names in words and for
// any other; text that is no such code leads nowhere.
TEST(LeftOutTest, ReasonCodesLeadBackToTheirError) {
  const struct {
    int error;
    const char* code;
    int back;  // the error the code leads back to
  } cases[] = {
      {EACCES, "permission_denied", EACCES},
      {EPERM, "not_permitted", EPERM},
      {ENOENT, "vanished", ENOENT},
      {ENOTDIR, "no_longer_a_folder", ENOTDIR},
      {ELOOP, "replaced_by_link", ELOOP},
      {EXDEV, "other_volume", EXDEV},
      {EMFILE, "too_many_open_files", EMFILE},
      {ENFILE, "too_many_open_files", EMFILE},
      {analysis::kFolderChanged, "replaced", analysis::kFolderChanged},
      {EPROTO, "system_error_71", EPROTO},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::ReasonCode(c.error), c.code) << c.error;
    EXPECT_EQ(analysis::ErrorOfReasonCode(c.code), c.back) << c.code;
  }
  for (const char* text : {"", "Zugriff verweigert", "Permission denied", "system_error_",
                           "system_error_071", "system_error_-1", "system_error_0",
                           "system_error_5x", "permission_denied "}) {
    EXPECT_EQ(analysis::ErrorOfReasonCode(text), std::nullopt) << text;
  }
}

// Each entry is one line of the box whatever its name holds: a line feed
// cannot forge an entry, an escape sequence shows as text, and names that
// differ only in bytes that are not UTF-8 read differently.
TEST(LeftOutTest, EveryNameIsOneLineOfItsOwn) {
  analysis::PathList list;
  const auto root = list.AddRoot("/data", QStringLiteral("D:\\"));
  const struct {
    std::string name;
    const char* shown;
  } cases[] = {
      {"fotos", "/data/fotos"},
      {"a\nfotos: Zugriff verweigert", "'/data/a'$'\\n''fotos: Zugriff verweigert'"},
      {"b\x1B[8mhidden", "'/data/b'$'\\033''[8mhidden'"},
      {"caf\xE9", "'/data/caf'$'\\351'"},
      {"caf\xE8", "'/data/caf'$'\\350'"},
  };
  LeftOut leftOut;
  for (const auto& c : cases) leftOut.AddFolder(EACCES, list, list.AddFolder(root, c.name));
  const QStringList lines = analysis::LeftOutMessage(leftOut).split(u'\n');
  ASSERT_EQ(lines.size(), 3 + std::size(cases)) << lines.join(u'|').toStdString();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(lines[qsizetype(3 + i)],
              QString::fromUtf8(cases[i].shown) + QStringLiteral(": Zugriff verweigert"));
  }
}

}  // namespace
