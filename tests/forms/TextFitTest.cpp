#include "forms/Form1.h"
#include "forms/InfoFormFreeware.h"
#include "forms/ReportLabel.h"
#include "platform/Drives.h"
#include "platform/VersionInfo.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <memory>

// Every text of both windows must fit its control whatever the desktop's
// font, with the longest text each control can show. The suite runs once
// more at scale factors 1.5 and 2 (tests/forms/CMakeLists.txt).
namespace {

struct DesktopFont {
  const char* family;
  int points;
};

void PrintTo(const DesktopFont& font, std::ostream* out) {
  *out << font.family << " " << font.points << " pt";
}

// The longest texts the run and the start-up write.
const QString kPrompt = QStringLiteral(
    "Wählen Sie zunächst einen Datenträger zur Analyse aus und Klicken Sie dann 'Start'");
const QStringList kStatusTexts = {
    kPrompt, QStringLiteral("Datenträger wird gescannt. Bislang 2147483647 Dateien gefunden"),
    QStringLiteral("Speicherbelegung wird analysiert"), QStringLiteral("Analyse abgeschlossen")};
const QStringList kPercentCaptions = {QStringLiteral(" 100,0 %"), QStringLiteral(" 88,8 %"),
                                      QStringLiteral("0 %")};
const QStringList kReports = {
    kPrompt,
    QStringLiteral("Auf Laufwerk C: wurden 2147483647 Dateien gefunden\r\n\r\n"
                   "Die Clustergröße beträgt 32 KB\r\n\r\n"
                   "Datenmenge netto: 8888,888 TB\r\n"
                   "Tatsächlich belegt: 8888,888 TB\r\n\r\n"
                   "Verschnitt: 888,888 Byte (100,0%)\r\n"),
    QStringLiteral("Auf Laufwerk Z: wurden 88888888 Dateien gefunden\r\n\r\n"
                   "Die Clustergröße beträgt 512 Byte\r\n\r\n"
                   "Datenmenge netto: 888,888 GB\r\n"
                   "Tatsächlich belegt: 1023,999 GB\r\n\r\n"
                   "Verschnitt: 1023,999 MB (88,8%)\r\n"),
};

// The text's box, drawn into `area` as the control draws it, lies inside it.
void ExpectFits(const QWidget& control, const QRect& area, const QString& text, int flags) {
  const QRect box = QFontMetrics(control.font()).boundingRect(area, flags, text);
  EXPECT_TRUE(area.contains(box))
      << control.objectName().toStdString() << ": \"" << text.toStdString() << "\" needs "
      << box.width() << " x " << box.height() << " at " << box.x() << "," << box.y() << ", has "
      << area.width() << " x " << area.height() << " at " << area.x() << "," << area.y();
}

void ExpectLabelFits(QLabel& label, const QString& text) {
  label.setText(text);
  ExpectFits(label, label.contentsRect(), text,
             static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0));
}

void ExpectButtonFits(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QRect contents =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  ExpectFits(button, contents, button.text(), Qt::AlignCenter | Qt::TextShowMnemonic);
}

class TextFitTest : public testing::TestWithParam<DesktopFont> {
 protected:
  TextFitTest() {
    QFont desktop(QString::fromUtf8(GetParam().family));
    desktop.setPointSize(GetParam().points);
    QApplication::setFont(desktop);
  }
  ~TextFitTest() override { QApplication::setFont(previousFont_); }

  const QFont previousFont_ = QApplication::font();
  testsupport::TempTree tree_;
  testsupport::ScopedEnv drives_{platform::kDriveMapVariable,
                                 QByteArray("C=") + QByteArray::fromStdString(tree_.Root())};
  testsupport::ScopedEnv version_{platform::kWindowsVersionVariable, "4.10.2222"};
};

TEST_P(TextFitTest, MainWindowShowsEveryTextWhole) {
  Form1 form;
  form.Load();
  auto* frame1 = form.findChild<QGroupBox*>(QStringLiteral("Frame1"));
  ASSERT_NE(frame1, nullptr);

  for (QGroupBox* frame : form.findChildren<QGroupBox*>()) {
    const int titleWidth = QFontMetrics(frame->font()).horizontalAdvance(frame->title());
    EXPECT_LT(titleWidth, frame->width() / 2) << frame->objectName().toStdString();
  }
  ExpectLabelFits(*form.findChild<QLabel*>(QStringLiteral("Label1")), QStringLiteral("Laufwerk"));
  for (int row = 0; row < 7; ++row) {
    auto* size = form.findChild<QLabel*>(QStringLiteral("SizeLBL(%1)").arg(row));
    auto* percent = form.findChild<QLabel*>(QStringLiteral("PrzLBL(%1)").arg(row));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(percent, nullptr);
    ExpectLabelFits(*size, size->text());
    ExpectLabelFits(*size, QStringLiteral("512 Byte"));
    for (const QString& caption : kPercentCaptions) ExpectLabelFits(*percent, caption);
    // Inside the frame, left of its line.
    EXPECT_LE(percent->geometry().right(), frame1->width() - 2) << row;
  }
  for (QPushButton* button : form.findChildren<QPushButton*>()) ExpectButtonFits(*button);

  auto* status = form.findChild<QLabel*>(QStringLiteral("SBar.Panel1"));
  ASSERT_NE(status, nullptr);
  for (const QString& text : kStatusTexts) ExpectLabelFits(*status, text);

  auto* report = form.findChild<forms::ReportLabel*>(QStringLiteral("ReportLBL"));
  ASSERT_NE(report, nullptr);
  const QFontMetrics metrics(report->font());
  static const QRegularExpression numberWithUnit(
      QStringLiteral("\\d[\\d,]*\\x{00a0}(Byte|KB|MB|GB|TB)(\\x{00a0}\\([\\d,]+%\\))?"));
  for (const QString& text : kReports) {
    report->SetReport(text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_LE(report->LaidOutHeight(), report->height());
    const QStringList lines = report->WrappedLines();
    for (const QString& line : lines) {
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), report->width()) << line.toStdString();
    }
    // No number is parted from its unit by the wrapping.
    const QString joined = lines.join(QLatin1Char('\n'));
    for (auto match = numberWithUnit.globalMatch(report->ShownText()); match.hasNext();) {
      const QString piece = match.next().captured();
      EXPECT_TRUE(joined.contains(piece)) << piece.toStdString();
    }
  }
}

TEST_P(TextFitTest, InfoDialogShowsEveryTextWhole) {
  InfoFormFreeware dialog;
  dialog.Load();
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label(0)"));
  ASSERT_NE(label, nullptr);
  ExpectLabelFits(*label, label->text());
  const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
  EXPECT_EQ(buttons.size(), 4);
  for (QPushButton* button : buttons) {
    ExpectButtonFits(*button);
    EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(DesktopFonts, TextFitTest,
                         testing::Values(DesktopFont{"DejaVu Sans", 8},
                                         DesktopFont{"DejaVu Sans", 11},
                                         DesktopFont{"DejaVu Sans", 14},
                                         DesktopFont{"DejaVu Serif", 10},
                                         DesktopFont{"DejaVu Sans Mono", 12},
                                         DesktopFont{"Sans Serif", 9}));

}  // namespace
