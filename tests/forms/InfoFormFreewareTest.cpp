/*
 * Tests the freeware info dialog in two layers: first the static helpers that decide its
 * placement, compose its text and build the support mail address, then a loaded and shown
 * instance. The shown instance is checked for window flags, control geometry, caption wrapping,
 * tab order, click dispatch by index, and error reporting from handlers. The InfoFormTest fixture
 * installs a shell-open recorder and a message presenter, so clicks append to opened_ and
 * messages_ instead of opening anything or showing a box. Its failure_ hook lets a case make a
 * shell request throw before it is recorded. A small application font is set before the form is
 * built, so the fixed pixel positions hold.
 */
#include "forms/InfoFormFreeware.h"

#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "support/ScopedEnv.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A carriage return; the info text uses these instead of newlines, and the label turns each one
// into a newline.
const QChar kCr(13);
// Two carriage returns, the separator between paragraphs of the info text.
const QString kParagraph(2, kCr);

// Removes an environment variable for a scope and restores it afterwards.
class ScopedUnsetEnv {
 public:
  // The old value is saved only when the variable is set, so the destructor can tell an unset
  // variable from one that was set to empty.
  explicit ScopedUnsetEnv(const char* name) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
    qunsetenv(name);
  }
  ~ScopedUnsetEnv() {
    // Does nothing when the variable was unset at construction.
    if (previous_) qputenv(name_, *previous_);
  }
  ScopedUnsetEnv(const ScopedUnsetEnv&) = delete;
  ScopedUnsetEnv& operator=(const ScopedUnsetEnv&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> previous_;
};

// One recorded shell-open request: the target and the show command exactly as passed.
struct Opened {
  QString target;
  int showCommand;
};

// One message-box request as handed to the presenter, captured instead of shown.
struct ShownMessage {
  QString text;
  platform::MessageIcon icon;
  QString caption;
};

// A loaded, shown dialog whose shell requests and message boxes are recorded.
// A desktop font no larger than the design's 11 pixels, for a scope: the
// windows are then laid out as drawn, at 15 twips a pixel.
class ScopedSmallDesktopFont {
 public:
  // previous_ is initialised from the current application font before this body runs, so only the
  // point size differs from it.
  ScopedSmallDesktopFont() {
    QFont small = previous_;
    small.setPointSize(8);
    QApplication::setFont(small);
  }
  ~ScopedSmallDesktopFont() { QApplication::setFont(previous_); }
  ScopedSmallDesktopFont(const ScopedSmallDesktopFont&) = delete;
  ScopedSmallDesktopFont& operator=(const ScopedSmallDesktopFont&) = delete;

 private:
  // Captured at construction and set back by the destructor, so later tests see the original
  // application font.
  const QFont previous_ = QApplication::font();
};

class InfoFormTest : public testing::Test {
 protected:
  // Members are built in declaration order, so the font is already small when the form is
  // constructed, and the recorder and presenter exist before Load runs; in reverse order they are
  // destroyed before the form.
  InfoFormTest()
      : recorder_([this](const QString& target, int showCommand) {
          // The hook runs before recording, so a throwing hook leaves opened_ unchanged and the
          // exception reaches the form's handler.
          if (failure_) failure_();
          opened_.push_back({target, showCommand});
        }),
        presenter_([this](const QString& text, platform::MessageIcon icon, const QString& caption) {
          messages_.push_back({text, icon, caption});
        }) {
    form_.Load();
    form_.show();
  }

  // Looks a button up by object name, for example index 3 gives Btn(3); the result is null for an
  // index without a button, such as 2.
  QPushButton* Button(int index) {
    return form_.findChild<QPushButton*>(QStringLiteral("Btn(%1)").arg(index));
  }

  ScopedSmallDesktopFont font_;
  InfoFormFreeware form_;
  std::vector<Opened> opened_;
  std::vector<ShownMessage> messages_;
  std::function<void()> failure_;

 private:
  platform::ScopedShellOpenRecorder recorder_;
  platform::ScopedMessagePresenter presenter_;
};

// Corner placement holds when the width is at most 640 or the height at most 480; 641 x 481 is the
// smallest listed size above both limits, and it is centred.
TEST(InfoFormPlacement, CornerOnlyWhenOneDimensionIsAtMostTheSmallScreen) {
  struct Case {
    float width;
    float height;
    bool corner;
  };
  const Case cases[] = {
      {640, 480, true},  {800, 600, false}, {1024, 480, true},
      {640, 768, true},  {641, 481, false}, {641, 480, true},
      {640, 481, true},  {1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(InfoFormFreeware::PlacesInCorner(c.width, c.height), c.corner);
  }
}

TEST(InfoFormText, ComposedToTheCharacterForThisRelease) {
  const QString expected =
      QStringLiteral("Clustomat (V1.0) \u2013 Analyse des Speicherverschnitts (Slack) auf "
                     "Datentr\u00e4gern.") +
      kParagraph +
      QStringLiteral("Copyright \u00a9 2024\u20132026 Kelterwerk. Alle Rechte vorbehalten.") +
      kParagraph +
      QStringLiteral("Die Nutzung von Clustomat ist kostenlos (Freeware). Das Programm darf "
                     "unver\u00e4ndert und unentgeltlich weitergegeben werden. Die Nutzung "
                     "erfolgt auf eigene Gefahr.") +
      kParagraph +
      QStringLiteral("Verbesserungsvorschl\u00e4ge sind mir immer gern willkommen. Weitere "
                     "interessante Tools und Infos finden Sie auf meiner Web-Site unter "
                     "WWW.KELTERWERK.EXAMPLE");
  EXPECT_EQ(InfoFormFreeware::ComposeInfoText(2026), expected);
}

// A year equal to the first year gives a single year; any later year gives a range joined by an en
// dash.
TEST(InfoFormText, CopyrightYearsFollowTheGivenYear) {
  const std::pair<int, QString> cases[] = {
      {2024, QStringLiteral("Copyright \u00a9 2024 Kelterwerk.")},
      {2025, QStringLiteral("Copyright \u00a9 2024\u20132025 Kelterwerk.")},
      {2031, QStringLiteral("Copyright \u00a9 2024\u20132031 Kelterwerk.")},
  };
  for (const auto& [year, notice] : cases) {
    SCOPED_TRACE(year);
    const QString text = InfoFormFreeware::ComposeInfoText(year);
    EXPECT_TRUE(text.contains(kParagraph + notice + QStringLiteral(" Alle Rechte vorbehalten.") +
                              kParagraph))
        << text.toStdString();
    // Paragraphs are separated by carriage returns only, never by newlines.
    EXPECT_FALSE(text.contains(QChar('\n')));
  }
}

// The subject is not URL-encoded, spaces included; with the version variable unset a fixed default
// version appears, and otherwise the variable's value is used verbatim.
TEST(InfoFormText, MailAddressUnencodedWithProgramAndWindowsVersion) {
  {
    ScopedUnsetEnv unset(platform::kWindowsVersionVariable);
    EXPECT_EQ(InfoFormFreeware::SupportMailAddress(),
              QStringLiteral("mailto:support@kelterwerk.example?subject=Clustomat (V1.0) unter "
                             "Windows 4.10.2222"));
  }
  {
    testsupport::ScopedEnv winver(platform::kWindowsVersionVariable, "4.90.3000");
    EXPECT_EQ(InfoFormFreeware::SupportMailAddress(),
              QStringLiteral("mailto:support@kelterwerk.example?subject=Clustomat (V1.0) unter "
                             "Windows 4.90.3000"));
  }
}

// The label shows the stored text with each carriage return as a newline, so three paragraph
// breaks give six newlines.
TEST_F(InfoFormTest, LoadSetsTitleTextWithLineBreaksAndFocus) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Info \u00fcber Clustomat"));
  EXPECT_EQ(form_.InfoText(), InfoFormFreeware::ComposeInfoText(QDate::currentDate().year()));

  auto* label = form_.findChild<QLabel*>(QStringLiteral("Label(0)"));
  ASSERT_NE(label, nullptr);
  QString shown = form_.InfoText();
  shown.replace(kCr, QChar('\n'));
  EXPECT_EQ(label->text(), shown);
  EXPECT_EQ(label->text().count(QChar('\n')), 6);

  // Keyboard focus starts on the close button.
  EXPECT_EQ(form_.focusWidget(), Button(3));
}

TEST_F(InfoFormTest, WindowIsAFixedWindowWithoutOwnerMinimiseOrMaximise) {
  EXPECT_EQ(form_.parentWidget(), nullptr);
  EXPECT_FALSE(form_.isModal());
  // Not a tool or dialog window, which the window system would keep above
  // the main window as its transient.
  EXPECT_EQ(form_.windowType(), Qt::Window);
  ASSERT_NE(form_.windowHandle(), nullptr);
  EXPECT_EQ(form_.windowHandle()->transientParent(), nullptr);
  const Qt::WindowFlags flags = form_.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // Minimum equal to maximum means the user cannot resize the window.
  EXPECT_EQ(form_.size(), QSize(626, 424));
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
  // The dialog counts as a window of the program for ending it.
  EXPECT_TRUE(form_.testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(InfoFormTest, ControlsSitWhereTheLayoutPutsThem) {
  auto* image = form_.findChild<QLabel*>(QStringLiteral("Image1"));
  auto* label = form_.findChild<QLabel*>(QStringLiteral("Label(0)"));
  auto* line = form_.findChild<QFrame*>(QStringLiteral("Line1"));
  ASSERT_NE(image, nullptr);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(line, nullptr);
  // The picture fills the left strip and scales its pixmap to it; it also has its own cursor, and
  // the window icon is set.
  EXPECT_EQ(image->geometry(), QRect(6, 8, 61, 409));
  EXPECT_TRUE(image->hasScaledContents());
  EXPECT_FALSE(image->pixmap().isNull());
  EXPECT_FALSE(image->cursor().pixmap().isNull());
  EXPECT_FALSE(form_.windowIcon().isNull());
  EXPECT_EQ(image->toolTip(),
            QStringLiteral("Klicken Sie hier, um noch mehr interessante Kelterwerk-Programme "
                           "kennenzulernen ..."));
  EXPECT_EQ(label->geometry(), QRect(76, 8, 541, 361));
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
  // 9.75 pt at 96 dpi, in pixels so that it scales with the layout.
  EXPECT_EQ(label->font().pixelSize(), 13);
  EXPECT_EQ(label->font().weight(), QFont::Normal);
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(line->frameShape(), QFrame::HLine);
  EXPECT_EQ(line->geometry().left(), 76);
  // Only the line's left edge and vertical centre are pinned, which leaves its thickness to the
  // style.
  EXPECT_EQ(line->geometry().center().y(), 372);

  // Left to right in tab order; the twips width is the least a button gets.
  // A caption too wide for it goes on two lines or widens the button, never
  // cut off.
  struct Expected {
    int index;
    QString caption;
    int left;
    int width;
  };
  const Expected buttons[] = {
      {4, QStringLiteral("&Wer ist Kelterwerk?"), 76, 85},
      {0, QStringLiteral("&Mail an Kelterwerk schreiben"), 166, 105},
      {1, QStringLiteral("Was gibts Neues auf &Kelterwerk?"), 276, 113},
      {3, QStringLiteral("Fenster &schliessen"), 546, 75},
  };
  // Tracks the previous button for the tab-order check.
  QWidget* previous = nullptr;
  // One past the previous button's right edge; each button must start there or later, so the
  // buttons cannot overlap.
  int previousRight = 0;
  for (const Expected& e : buttons) {
    SCOPED_TRACE(e.index);
    QPushButton* button = Button(e.index);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().replace(QChar('\n'), QChar(' ')), e.caption);
    EXPECT_LE(button->text().count(QChar('\n')), 1);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(button->geometry().top(), 380);
    EXPECT_EQ(button->height(), 37);
    EXPECT_GE(button->width(), e.width);
    EXPECT_GE(button->width(), button->sizeHint().width());
    // The close button keeps its right edge and may grow to the left.
    const int leastLeft = e.index == 3 ? previousRight : std::max(e.left, previousRight);
    EXPECT_GE(button->geometry().left(), leastLeft);
    if (previous) {
      // Tab order follows the order listed above.
      EXPECT_EQ(previous->nextInFocusChain(), button);
    }
    previous = button;
    previousRight = button->geometry().right() + 1;
  }
  EXPECT_EQ(Button(3)->geometry().right() + 1, 621);
  // No button exists for index 2, yet BtnClick still accepts that index.
  EXPECT_EQ(form_.findChild<QPushButton*>(QStringLiteral("Btn(2)")), nullptr);
}

TEST_F(InfoFormTest, ButtonsAndPictureDispatchByIndex) {
  // With the variable unset, the mail case gets the default version in its subject.
  ScopedUnsetEnv unset(platform::kWindowsVersionVariable);
  struct Case {
    int index;
    QString target;  // empty: nothing opened
    bool staysOpen;
  };
  const Case cases[] = {
      {0,
       QStringLiteral("mailto:support@kelterwerk.example?subject=Clustomat (V1.0) unter Windows "
                      "4.10.2222"),
       true},
      {1, QStringLiteral("www.kelterwerk.example"), true},
      {4, QStringLiteral("www.kelterwerk.example/ueber_kelterwerk.htm"), true},
      {2, {}, true},
      {5, {}, true},
      {-1, {}, true},
      {32767, {}, true},
      {3, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    opened_.clear();
    // Shown again each round because index 3 hides the form; that case is listed last.
    form_.show();
    // Existing buttons are clicked with the mouse; indexes with no button, negative and out of
    // range included, go straight to BtnClick as 16-bit values.
    if (QPushButton* button = Button(c.index)) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      form_.BtnClick(static_cast<std::int16_t>(c.index));
    }
    if (c.target.isEmpty()) {
      EXPECT_TRUE(opened_.empty());
    } else {
      ASSERT_EQ(opened_.size(), 1U);
      EXPECT_EQ(opened_[0].target, c.target);
      EXPECT_EQ(opened_[0].showCommand, 1);  // show mode 0 stands for a normal window
    }
    // Only index 3 hides the dialog; every other index leaves it open.
    EXPECT_EQ(form_.isVisible(), c.staysOpen);
  }
  // No case shows a message box, so no handler reported an error.
  EXPECT_TRUE(messages_.empty());

  form_.show();
  opened_.clear();
  // A left click on the picture opens the site address.
  QTest::mouseClick(form_.findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1U);
  EXPECT_EQ(opened_[0].target, QStringLiteral("www.kelterwerk.example"));

  opened_.clear();
  // A right click on the picture opens nothing.
  QTest::mouseClick(form_.findChild<QLabel*>(QStringLiteral("Image1")), Qt::RightButton);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(InfoFormTest, ErrorInAHandlerIsShownAndTheDialogStaysUsable) {
  // A platform error is shown with its own description; any other standard exception gets the
  // unexpected-error prefix before its message.
  const std::pair<std::function<void()>, QString> failures[] = {
      {[] { throw platform::RuntimeError(platform::kFileNotFound, QStringLiteral("xdg-open")); },
       platform::RuntimeError(platform::kFileNotFound, QStringLiteral("xdg-open")).Description()},
      {[] { throw std::runtime_error("kein Browser"); },
       QStringLiteral("Unerwarteter Fehler: kein Browser")},
  };
  for (const auto& [failure, text] : failures) {
    SCOPED_TRACE(text.toStdString());
    messages_.clear();
    failure_ = failure;
    // The button and the picture both reach the throwing hook, so each adds one message box and
    // nothing is recorded.
    QTest::mouseClick(Button(1), Qt::LeftButton);
    QTest::mouseClick(form_.findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton);
    ASSERT_EQ(messages_.size(), 2U);
    for (const ShownMessage& message : messages_) {
      EXPECT_EQ(message.text, text);
      EXPECT_EQ(message.icon, platform::MessageIcon::kInformation);
      EXPECT_EQ(message.caption, QStringLiteral("Clustomat"));
    }
    // After both errors the dialog is still shown.
    EXPECT_TRUE(form_.isVisible());
  }
  // The hook is cleared before the close click, which must still hide the dialog after the errors.
  failure_ = nullptr;
  QTest::mouseClick(Button(3), Qt::LeftButton);
  EXPECT_FALSE(form_.isVisible());
}

}  // namespace
