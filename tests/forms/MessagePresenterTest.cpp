#include "forms/MessagePresenter.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

TEST(FitToWidth, ShortensOnlyWordsWiderThanTheRoomInTheirMiddle) {
  const QFontMetrics metrics(QApplication::font());
  const int room = 300;
  const QString longPath =
      QStringLiteral("/home/anna/") + QString(400, QLatin1Char('x')) + QStringLiteral("/ende.txt");
  const QString text = QStringLiteral("Pfad nicht gefunden: ") + longPath +
                       QStringLiteral("\nNo such file or directory");

  const QString fitted = forms::FitToWidth(text, metrics, room);
  const QStringList lines = fitted.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Pfad nicht gefunden: /home/anna/")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/ende.txt")));
  EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
  for (const QString& word : lines[0].split(QLatin1Char(' '))) {
    EXPECT_LE(metrics.horizontalAdvance(word), room);
  }
  EXPECT_EQ(lines[1], QStringLiteral("No such file or directory"));

  // Text of ordinary words is left to wrap, whatever its length.
  const QString prose = QStringLiteral("Dieses Programm ist leider nur für Windows 95/98 und ME "
                                       "bestimmt! ").repeated(20);
  EXPECT_EQ(forms::FitToWidth(prose, metrics, room), prose);
}

}  // namespace
