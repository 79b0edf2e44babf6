/*
 * Tests how text too wide for a message box is handled. FitToWidth shortens only single words
 * wider than the given room, cutting out their middle and inserting an ellipsis. The installed
 * presenter shows the shortened text in a QMessageBox and keeps the whole text as the label's
 * tooltip and accessible description.
 */
#include "forms/MessagePresenter.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FitToWidth, ShortensOnlyWordsWiderThanTheRoomInTheirMiddle) {
  const QFontMetrics metrics(QApplication::font());
  // Room in pixels; the 400-character path is far wider than this.
  const int room = 300;
  const QString longPath =
      QStringLiteral("/home/anna/") + QString(400, QLatin1Char('x')) + QStringLiteral("/ende.txt");
  const QString text = QStringLiteral("Pfad nicht gefunden: ") + longPath +
                       QStringLiteral("\nNo such file or directory");

  const QString fitted = forms::FitToWidth(text, metrics, room);
  const QStringList lines = fitted.split(QLatin1Char('\n'));
  // Line breaks are kept, so the result still has two lines.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Pfad nicht gefunden: /home/anna/")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/ende.txt")));
  // U+2026 is the horizontal ellipsis that marks the cut.
  EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
  // Every space-separated word now fits the room, the shortened path included.
  for (const QString& word : lines[0].split(QLatin1Char(' '))) {
    EXPECT_LE(metrics.horizontalAdvance(word), room);
  }
  EXPECT_EQ(lines[1], QStringLiteral("No such file or directory"));

  // Text of ordinary words is left to wrap, whatever its length.
  const QString prose = QStringLiteral("Dieses Programm ist leider nur für Windows 95/98 und ME "
                                       "bestimmt! ").repeated(20);
  EXPECT_EQ(forms::FitToWidth(prose, metrics, room), prose);
}

// A path too long for the box is shortened on screen; the whole of it is
// the text's tooltip and what a screen reader reads as its description.
TEST(MessagePresenterTest, ShortenedTextKeepsItsWholeForScreenReadersAndTooltip) {
  // Installed so that platform::MsgBox shows a QMessageBox that the timer below can find.
  forms::InstallMessagePresenter();
  const QString whole = QStringLiteral("/home/anna/") + QString(300, QLatin1Char('x')) +
                        QStringLiteral("/letzter-ordner: Zugriff verweigert");
  const QString text = QStringLiteral("Ausgelassen:\r\n") + whole;
  // The box shows the \r\n as one newline, so the expected whole text uses \n.
  const QString wholeShown = QStringLiteral("Ausgelassen:\n") + whole;
  const struct {
    QString text;
    bool shortened;
  } cases[] = {{text, true}, {QStringLiteral("Kurz: /home/anna"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    QString shown, tooltip, description;
    // MsgBox blocks in the box's modal loop, so the inspection is queued as a zero-delay timer
    // that runs inside that loop and accepts the box to end it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QLabel* label : box->findChildren<QLabel*>()) {
        // Only the label whose text equals the box text holds the message; other labels are
        // skipped.
        if (label->text() != box->text()) continue;
        shown = label->text();
        tooltip = label->toolTip();
        description = label->accessibleDescription();
      }
      box->accept();
    });
    platform::MsgBox(c.text, platform::MessageIcon::kInformation, QStringLiteral("Clustomat"));
    if (c.shortened) {
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(QStringLiteral("/letzter-ordner: Zugriff verweigert")));
      EXPECT_EQ(tooltip, wholeShown);
      EXPECT_EQ(description, wholeShown);
    } else {
      // Short text is shown unchanged, with no tooltip or description.
      EXPECT_EQ(shown, c.text);
      EXPECT_EQ(tooltip, QString());
      EXPECT_EQ(description, QString());
    }
  }
}

}  // namespace
