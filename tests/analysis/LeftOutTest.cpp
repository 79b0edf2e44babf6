#include "analysis/LeftOut.h"

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace
