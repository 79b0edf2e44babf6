#include "forms/ReportLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kReport = QStringLiteral(
    "Auf Laufwerk C: wurden 3 Dateien gefunden\r\n\r\n"
    "Die Clustergröße beträgt 4 KB\r\n\r\n"
    "Datenmenge netto: 5,859 KB\r\n"
    "Tatsächlich belegt: 12 KB\r\n\r\n"
    "Verschnitt: 352,044 MB (4,0%)\r\n");

TEST(ReportLabelDisplay, KeepsNumbersWithTheirUnitsAndBreaksAtLineEnds) {
  const QChar nb = QChar::Nbsp;
  const struct {
    QString report;
    QString shown;
  } cases[] = {
      {QStringLiteral("Die Clustergröße beträgt 4 KB\r\n"),
       QStringLiteral("Die Clustergröße beträgt 4") + nb + QStringLiteral("KB\n")},
      {QStringLiteral("netto: 8,292 GB\r\nbelegt: 512 Byte\r\n"),
       QStringLiteral("netto: 8,292") + nb + QStringLiteral("GB\nbelegt: 512") + nb +
           QStringLiteral("Byte\n")},
      {QStringLiteral("Verschnitt: 352,044 MB (4,0%)"),
       QStringLiteral("Verschnitt: 352,044") + nb + QStringLiteral("MB") + nb +
           QStringLiteral("(4,0%)")},
      {QStringLiteral("1,5 TB und 7 Bytes\rweiter"),
       QStringLiteral("1,5") + nb + QStringLiteral("TB und 7 Bytes\nweiter")},
      // Words that are no unit, and units without a number, keep their blank.
      {QStringLiteral("wurden 3 Dateien gefunden, KB (x)"),
       QStringLiteral("wurden 3 Dateien gefunden, KB") + nb + QStringLiteral("(x)")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forms::ReportLabel::DisplayCopy(c.report), c.shown) << c.report.toStdString();
  }
}

class ReportLabelTest : public testing::Test {
 protected:
  ReportLabelTest() {
    window_.resize(200, 200);
    label_.setGeometry(12, 20, 165, 181);
    window_.show();
    label_.SetReport(kReport);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget window_;
  forms::ReportLabel label_{&window_};
};

TEST_F(ReportLabelTest, KeepsTheExactReportAndTakesTheFocusByTab) {
  EXPECT_EQ(label_.Report(), kReport);
  EXPECT_FALSE(label_.ShownText().contains(QLatin1Char('\r')));
  EXPECT_EQ(label_.focusPolicy(), Qt::StrongFocus);
}

TEST_F(ReportLabelTest, MouseAndKeyboardSelectAndCopy) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();

  // Drag over the first words.
  const int lineMiddle = 6;
  QTest::mousePress(&label_, Qt::LeftButton, {}, QPoint(0, lineMiddle));
  QTest::mouseMove(&label_, QPoint(label_.fontMetrics().horizontalAdvance("Auf Laufwerk"),
                                   lineMiddle));
  QTest::mouseRelease(&label_, Qt::LeftButton, {},
                      QPoint(label_.fontMetrics().horizontalAdvance("Auf Laufwerk"), lineMiddle));
  EXPECT_EQ(label_.SelectedText(), QStringLiteral("Auf Laufwerk"));
  EXPECT_TRUE(label_.hasFocus());
  QTest::keyClick(&label_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QStringLiteral("Auf Laufwerk"));

  // Extend by the keyboard, then everything: plain blanks, line feeds.
  QTest::keyClick(&label_, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(label_.SelectedText(), QStringLiteral("Auf Laufwerk "));
  QTest::keyClick(&label_, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(label_.SelectedText(), QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden"));
  QTest::keyClick(&label_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&label_, Qt::Key_C, Qt::ControlModifier);
  QString expected = kReport;
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(clipboard->text(), expected);

  // A new report keeps what is still there selectable, no more.
  label_.SetReport(QStringLiteral("kurz"));
  EXPECT_EQ(label_.SelectedText(), QStringLiteral("kurz"));
}

}  // namespace

// A run replaces the report at every refresh, and the area lays out again
// only the lines that changed, a frame later: what it then shows must be
// what an area given the final report at once shows, when lines grow and
// when they go.
TEST_F(ReportLabelTest, ChangedReportReachesTheScreenAsIfShownFresh) {
  const QString longer = QStringLiteral(
      "Auf Laufwerk C: wurden 2147483647 Dateien gefunden\r\n\r\n"
      "Datenmenge netto: 8,292 GB\r\nTatsächlich belegt: 352,044 MB (4,0%)\r\n");
  const QString shorter = QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\r\n");
  QWidget freshWindow;
  freshWindow.resize(200, 200);
  forms::ReportLabel fresh(&freshWindow);
  fresh.setGeometry(label_.geometry());
  freshWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&freshWindow));

  for (const QString& final : {longer, shorter}) {
    label_.SetReport(final);
    fresh.SetReport(final);
    // The fresh area laid out at once; the changed one a frame later,
    // however late the frame comes.
    const QStringList freshLines = fresh.WrappedLines();
    const QImage freshImage = fresh.grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label_.grab().toImage() == freshImage; }, 5000))
        << final.toStdString();
    EXPECT_EQ(label_.WrappedLines(), freshLines);
  }
}
