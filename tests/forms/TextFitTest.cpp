/*
 * Checks, for each of several desktop fonts, that the main window and the info dialog fit their
 * texts. Every label, button and group-box title is measured with the longest captions the program
 * writes. Every visible control must lie inside its window, and each framed window must lie on the
 * screen's available area. The WindowsOnDrive fixture points drive C at a temporary tree and fixes
 * a Windows version through environment variables, then restores the application font when it
 * ends. The parameterised suite sets the font before each test builds its windows, and a last test
 * compares windows built at 8 and 16 points.
 */
#include "forms/Form1.h"
#include "forms/InfoFormFreeware.h"
#include "forms/ReportLabel.h"
#include "platform/Drives.h"
#include "platform/VersionInfo.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Every text of both windows must fit its control whatever the desktop's
// font, with the longest text each control can show; every control must lie
// inside its window and every window on the screen. The suite runs once
// more at scale factors 1.5 and 2, and on a screen of 1024 x 768 pixels at
// scale 1 and 2 (tests/forms/CMakeLists.txt).
namespace {

// Test parameter: a family name and a point size that SetDesktopFont installs as the application
// font.
struct DesktopFont {
  const char* family;
  int points;
};

// Lets gtest name a parameter in its output, e.g. "DejaVu Sans 12 pt", instead of printing raw
// bytes.
void PrintTo(const DesktopFont& font, std::ostream* out) {
  *out << font.family << " " << font.points << " pt";
}

// The longest texts the run and the start-up write.
const QString kPrompt = QStringLiteral(
    "Wählen Sie zunächst einen Datenträger zur Analyse aus und Klicken Sie dann 'Start'");
// The scan text carries a count of 2147483647, the largest int, as the widest count the status
// line can get.
const QStringList kStatusTexts = {
    kPrompt, QStringLiteral("Datenträger wird gescannt. Bislang 2147483647 Dateien gefunden"),
    QStringLiteral("Speicherbelegung wird analysiert"), QStringLiteral("Analyse abgeschlossen")};
// The captions are measured exactly as given, including the leading blank of the first two.
const QStringList kPercentCaptions = {QStringLiteral(" 100,0 %"), QStringLiteral(" 88,8 %"),
                                      QStringLiteral("0 %")};
// These reports are not measured with ExpectLabelFits; the report area is checked through its own
// wrapped lines and laid-out height.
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
  // boundingRect with the control's font and the same alignment and wrap flags gives the rectangle
  // the text takes when laid out in area; text that wraps past the bottom or runs out at a side
  // gives a box that area does not contain.
  const QRect box = QFontMetrics(control.font()).boundingRect(area, flags, text);
  EXPECT_TRUE(area.contains(box))
      << control.objectName().toStdString() << ": \"" << text.toStdString() << "\" needs "
      << box.width() << " x " << box.height() << " at " << box.x() << "," << box.y() << ", has "
      << area.width() << " x " << area.height() << " at " << area.x() << "," << area.y();
}

void ExpectLabelFits(QLabel& label, const QString& text) {
  label.setText(text);
  // contentsRect leaves out the label's frame and margins, and TextWordWrap is added only when the
  // label wraps, so the measured box matches how the label lays the text out.
  ExpectFits(label, label.contentsRect(), text,
             static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0));
}

void ExpectButtonFits(const QPushButton& button) {
  QStyleOptionButton option;
  // initFrom copies the button's state, rectangle, palette and font metrics, so the style computes
  // the contents rectangle for this very button.
  option.initFrom(&button);
  option.text = button.text();
  // SE_PushButtonContents is the area inside the button's bevel where the style draws the label.
  const QRect contents =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  // With TextShowMnemonic an '&' marks a shortcut and is not drawn, so it takes no width, as on
  // the button.
  ExpectFits(button, contents, button.text(), Qt::AlignCenter | Qt::TextShowMnemonic);
}

// Every control the user can see lies wholly inside `window`.
void ExpectControlsInside(const QWidget& window) {
  // findChildren searches recursively, so controls nested inside group boxes are checked too.
  for (const QWidget* control : window.findChildren<QWidget*>()) {
    // Child windows such as dialogs are skipped, and so are controls hidden by themselves or by an
    // ancestor below window.
    if (control->isWindow() || !control->isVisibleTo(&window)) continue;
    // mapTo gives the control's top-left corner in window coordinates, so a nested control is
    // checked against the window and not only against its parent.
    const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
    EXPECT_TRUE(window.rect().contains(place))
        << control->objectName().toStdString() << " at " << place.x() << "," << place.y() << " "
        << place.width() << " x " << place.height() << " in " << window.width() << " x "
        << window.height();
  }
}

// Once the window manager has framed `window`, the window places itself
// again, and its frame then lies on the screen's available area.
void ExpectOnScreen(QWidget& window) {
  // Frame and widget size are equal until the window manager has added its frame; if that never
  // happens within two seconds, the test stops here.
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window.frameGeometry().size() != window.size(); },
                              2000));
  const QRect area = window.screen()->availableGeometry();
  // Polled for up to two seconds because the repositioning arrives through later events; the frame
  // is read again afterwards only for the failure message.
  const bool onScreen =
      QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 2000);
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(onScreen)
      << window.objectName().toStdString() << " framed " << frame.x() << "," << frame.y() << " "
      << frame.width() << " x " << frame.height() << " on " << area.width() << " x "
      << area.height();
}

// QApplication::setFont sets the application-wide font; each test builds its windows after calling
// this, so they start from it.
void SetDesktopFont(const char* family, int points) {
  QFont desktop(QString::fromUtf8(family));
  desktop.setPointSize(points);
  QApplication::setFont(desktop);
}

// Member order matters: previousFont_ is read before any test changes the font, and tree_ exists
// before drives_ reads its root. The destructor body restores the font first; the members then go
// in reverse order.
class WindowsOnDrive : public testing::Test {
 protected:
  ~WindowsOnDrive() override { QApplication::setFont(previousFont_); }

  const QFont previousFont_ = QApplication::font();
  testsupport::TempTree tree_;
  // Drive C is the temporary tree, so the windows show a drive whose contents the test controls,
  // not the host's folders.
  testsupport::ScopedEnv drives_{platform::kDriveMapVariable,
                                 QByteArray("C=") + QByteArray::fromStdString(tree_.Root())};
  testsupport::ScopedEnv version_{platform::kWindowsVersionVariable, "4.10.2222"};
};

class TextFitTest : public WindowsOnDrive, public testing::WithParamInterface<DesktopFont> {
 protected:
  // GetParam works in the constructor, so the font is in place before the test body creates Form1
  // or the dialog.
  TextFitTest() { SetDesktopFont(GetParam().family, GetParam().points); }
};

TEST_P(TextFitTest, MainWindowShowsEveryTextWhole) {
  Form1 form;
  form.Load();
  ExpectControlsInside(form);
  ExpectOnScreen(form);
  auto* frame1 = form.findChild<QGroupBox*>(QStringLiteral("Frame1"));
  ASSERT_NE(frame1, nullptr);

  for (QGroupBox* frame : form.findChildren<QGroupBox*>()) {
    const int titleWidth = QFontMetrics(frame->font()).horizontalAdvance(frame->title());
    // Each group box title must take less than half its box's width, a stricter check than fitting
    // it in.
    EXPECT_LT(titleWidth, frame->width() / 2) << frame->objectName().toStdString();
  }
  ExpectLabelFits(*form.findChild<QLabel*>(QStringLiteral("Label1")), QStringLiteral("Laufwerk"));
  // Rows 0 to 6, each found by its indexed name, a size label and a percent label.
  for (int row = 0; row < 7; ++row) {
    auto* size = form.findChild<QLabel*>(QStringLiteral("SizeLBL(%1)").arg(row));
    auto* percent = form.findChild<QLabel*>(QStringLiteral("PrzLBL(%1)").arg(row));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(percent, nullptr);
    // In bold too, as the row of the drive's own size shows them.
    for (const bool own : {false, true}) {
      // Each row is measured plain and highlighted; after the loop it is reset to plain so the
      // next rows start from the default look.
      form.SetRowHighlighted(row, own);
      ExpectLabelFits(*size, size->text());
      // "512 Byte" is measured as well as the label's current text.
      ExpectLabelFits(*size, QStringLiteral("512 Byte"));
      for (const QString& caption : kPercentCaptions) ExpectLabelFits(*percent, caption);
    }
    form.SetRowHighlighted(row, false);
    // Inside the frame, left of its line.
    EXPECT_LE(percent->geometry().right(), frame1->width() - 2) << row;
  }
  for (QPushButton* button : form.findChildren<QPushButton*>()) ExpectButtonFits(*button);

  auto* status = form.findChild<QLabel*>(QStringLiteral("SBar.Panel1"));
  ASSERT_NE(status, nullptr);
  for (const QString& text : kStatusTexts) ExpectLabelFits(*status, text);

  auto* report = form.findChild<forms::ReportLabel*>(QStringLiteral("ReportLBL"));
  ASSERT_NE(report, nullptr);
  // Matches a number, a no-break space and a unit, optionally followed by another no-break space
  // and a percent in brackets, as in "352,044 MB (4,0%)" with both blanks no-break.
  static const QRegularExpression numberWithUnit(
      QStringLiteral("\\d[\\d,]*\\x{00a0}(Byte|KB|MB|GB|TB)(\\x{00a0}\\([\\d,]+%\\))?"));
  for (const QString& text : kReports) {
    report->SetReport(text);
    SCOPED_TRACE(text.toStdString());
    // LaidOutHeight is the height the wrapped report needs, and the area must be at least that
    // tall.
    EXPECT_LE(report->LaidOutHeight(), report->height());
    // In the font the area chose for it.
    const QFontMetrics metrics(report->font());
    const QStringList lines = report->WrappedLines();
    for (const QString& line : lines) {
      // trimmed drops a blank left at a wrap point, since it takes no room on screen.
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), report->width()) << line.toStdString();
    }
    // No number is parted from its unit by the wrapping.
    const QString joined = lines.join(QLatin1Char('\n'));
    // Each number-with-unit piece of the shown text must appear whole in the joined lines; a piece
    // split over two lines has a '\n' where the no-break space was and does not match.
    for (auto match = numberWithUnit.globalMatch(report->ShownText()); match.hasNext();) {
      const QString piece = match.next().captured();
      EXPECT_TRUE(joined.contains(piece)) << piece.toStdString();
    }
  }
}

TEST_P(TextFitTest, InfoDialogShowsEveryTextWhole) {
  InfoFormFreeware dialog;
  dialog.Load();
  dialog.show();
  ExpectControlsInside(dialog);
  ExpectOnScreen(dialog);
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label(0)"));
  ASSERT_NE(label, nullptr);
  ExpectLabelFits(*label, label->text());
  const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
  // Exactly four buttons; each must fit its text and lie inside the dialog's rectangle.
  EXPECT_EQ(buttons.size(), 4);
  for (QPushButton* button : buttons) {
    ExpectButtonFits(*button);
    EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->objectName().toStdString();
  }
}

// Sizes from 8 to 16 points in sans, serif, monospace and a generic family; every value runs both
// TEST_P tests.
INSTANTIATE_TEST_SUITE_P(DesktopFonts, TextFitTest,
                         testing::Values(DesktopFont{"DejaVu Sans", 8},
                                         DesktopFont{"DejaVu Sans", 11},
                                         DesktopFont{"DejaVu Sans", 12},
                                         DesktopFont{"DejaVu Sans", 16},
                                         DesktopFont{"DejaVu Sans", 14},
                                         DesktopFont{"DejaVu Serif", 10},
                                         DesktopFont{"DejaVu Sans Mono", 12},
                                         DesktopFont{"Sans Serif", 9}));

// A user who sets a large desktop font gets large windows with large text,
// as far as the screen has room for them.
TEST_F(WindowsOnDrive, WindowsGrowWithTheDesktopFont) {
  // Both windows' widths and the main window's font size in pixels, recorded at one desktop font.
  struct Shown {
    int width;
    int infoWidth;
    int textPixels;
  };
  // The font is set before the windows are built, and they are measured without being loaded or
  // shown.
  const auto shownAt = [](int points) {
    SetDesktopFont("DejaVu Sans", points);
    Form1 form;
    InfoFormFreeware dialog;
    return Shown{form.width(), dialog.width(), QFontInfo(form.font()).pixelSize()};
  };
  const Shown small = shownAt(8);
  const Shown large = shownAt(16);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  SCOPED_TRACE(testing::Message() << area.width() << " x " << area.height() << ": " << small.width
                                  << " / " << large.width << " pixels wide, text "
                                  << small.textPixels << " / " << large.textPixels);
  EXPECT_GE(large.width, small.width);
  EXPECT_GE(large.infoWidth, small.infoWidth);
  EXPECT_GE(large.textPixels, small.textPixels);
  // Strict growth is required only where the available area is at least 800 x 600; on smaller
  // screens the windows may already be capped.
  if (area.width() >= 800 && area.height() >= 600) {
    EXPECT_GT(large.textPixels, small.textPixels);
    EXPECT_GT(large.infoWidth, small.infoWidth);
  }
  if (area.width() >= 1024 && area.height() >= 768) {
    // E.g. a main window 600 pixels wide at 8 points must be at least 840 pixels wide at 16.
    EXPECT_GE(large.width, small.width * 1.4);
  }
}

}  // namespace
