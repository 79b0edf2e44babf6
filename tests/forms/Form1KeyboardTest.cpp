#include "forms/Form1.h"

#include "Form1Fixture.h"
#include "forms/ReportLabel.h"
#include "platform/Drives.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The main window among other windows and under the keyboard: focus order,
// access keys, Return, its placement, and the info dialog that takes the
// keyboard over from it.
namespace {

using form1test::ActingFileSystem;
using form1test::Form1Test;
using form1test::kPrompt;
using form1test::kRefusal;
using platform::MessageIcon;

TEST_F(Form1Test, FocusOrderAndDriveList) {
  LoadedForm();

  // Follow the tab chain from the drive list through the widgets that take
  // focus by keyboard.
  std::vector<QString> order;
  QWidget* widget = Child<QWidget>("DriveList");
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == form_.get()) {
      order.push_back(widget->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != Child<QWidget>("DriveList") && order.size() < 20);
  EXPECT_EQ(order, (std::vector<QString>{"DriveList", "Command1(0)", "Command1(3)", "Command1(2)",
                                         "Command1(4)", "Command1(1)", "ReportLBL"}));

  auto* drives = Child<QComboBox>("DriveList");
  const platform::DriveMap& map = platform::DriveMap::FromEnvironment();
  ASSERT_EQ(drives->count(), 1);
  EXPECT_EQ(drives->itemText(0), map.ListEntries().front());
  EXPECT_EQ(form_->DriveText(), map.EntryFor(QDir::currentPath().toStdString()));
  EXPECT_TRUE(form_->DriveText().startsWith("c: "));
}

TEST_F(Form1Test, BewertungActsOnlyWhenEnabled) {
  Form1& form = LoadedForm();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // A button pressed by its access key clicks after a short animation; the
  // animations end in the order they began, so once Ende has closed the
  // window every earlier press has done what it does.
  QTest::mouseClick(Button(4), Qt::LeftButton);
  QTest::keyClick(&form, Qt::Key_B, Qt::AltModifier);
  // Once a run has enabled it, the access key shows the rating.
  form.SetRatingEnabled(true);
  QTest::keyClick(&form, Qt::Key_B, Qt::AltModifier);
  // The access key of Ende closes the window like a click.
  QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }, 5000));

  ASSERT_EQ(messages_.size(), 1u) << "only the press on the enabled button rates";
  EXPECT_EQ(messages_[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(messages_[0].caption, "Clustomat");
  EXPECT_TRUE(messages_[0].mainWindowVisible);
}

TEST_F(Form1Test, InfoOpensTheInfoDialogBesideTheMainWindow) {
  Form1& form = LoadedForm();
  QTest::mouseClick(Button(2), Qt::LeftButton);

  std::vector<QWidget*> others;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != &form && window->isVisible() && window->isWindow()) others.push_back(window);
  }
  EXPECT_EQ(others.size(), 1u);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(messages_.empty());
  for (QWidget* window : others) window->close();
}

TEST_F(Form1Test, ShownWithItsFrameCentredOnTheScreen) {
  Form1& form = LoadedForm();
  // Placed again once the window manager's frame is known.
  const auto centred = [&form] {
    const QRect screen = form.screen()->geometry();
    const QRect frame = form.frameGeometry();
    return frame.size() != form.size() &&
           frame.topLeft() == QPoint(screen.left() + (screen.width() - frame.width()) / 2,
                                     screen.top() + (screen.height() - frame.height()) / 2);
  };
  EXPECT_TRUE(QTest::qWaitFor(centred, 2000));
}

// Return and Enter press a focused button as Space does; the info dialog
// opened from the keyboard takes the keyboard, so its own access keys do
// not reach the main window behind it.
TEST_F(Form1Test, KeyboardPressesFocusedButtonsAndReachesTheInfoDialog) {
  Form1& form = LoadedForm();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const auto helpShown = [this] {
    const size_t shown = opened_.size() + messages_.size();
    opened_.clear();
    messages_.clear();
    return shown;
  };

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } presses[] = {{Qt::Key_Return, Qt::NoModifier},
                 {Qt::Key_Enter, Qt::KeypadModifier},
                 {Qt::Key_Space, Qt::NoModifier}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.key);
    Button(3)->setFocus();
    QTest::keyClick(Button(3), press.key, press.modifiers);
    EXPECT_EQ(helpShown(), 1u);
  }
  // Return with a modifier is not a press.
  QTest::keyClick(Button(3), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(helpShown(), 0u);

  Button(2)->setFocus();
  QTest::keyClick(Button(2), Qt::Key_Return);
  QWidget* dialog = ShownInfoDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Btn(3)");

  // Return, the key that ends a dialog, closes it and opens no web page.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000));
  EXPECT_TRUE(opened_.empty());
  Button(2)->setFocus();
  QTest::keyClick(Button(2), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

  // Alt+S is the dialog's "Fenster &schliessen", not the main window's Start.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000));
  EXPECT_EQ(StatusText(), kPrompt);
  EXPECT_TRUE(messages_.empty());

  // Escape closes it as well, wherever its focus is.
  for (const char* focus : {"Btn(4)", "Btn(1)"}) {
    SCOPED_TRACE(focus);
    Button(2)->setFocus();
    QTest::keyClick(Button(2), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QWidget* button = dialog->findChild<QWidget*>(QString::fromLatin1(focus));
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(opened_.empty());
}

// Where the keyboard is shows from the moment a window opens, before any
// Tab: the focused control is drawn otherwise than when it is not focused.
TEST_F(Form1Test, FocusFrameShowsFromTheStart) {
  Form1& form = LoadedForm();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* drives = Child<QComboBox>("DriveList");
  ASSERT_TRUE(drives->hasFocus());
  const QImage focused = drives->grab().toImage();
  Button(0)->setFocus(Qt::OtherFocusReason);
  EXPECT_NE(drives->grab().toImage(), focused);

  Button(2)->setFocus();
  QTest::keyClick(Button(2), Qt::Key_Return);
  QWidget* dialog = ShownInfoDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  auto* close = dialog->findChild<QWidget*>(QStringLiteral("Btn(3)"));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->hasFocus());
  const QImage closeFocused = close->grab().toImage();
  dialog->findChild<QWidget*>(QStringLiteral("Btn(4)"))->setFocus(Qt::OtherFocusReason);
  EXPECT_NE(close->grab().toImage(), closeFocused);
  dialog->close();
}

// Closes the popup menu that `open` opens and returns its entries.
QStringList EntriesOfMenuOpenedBy(const std::function<void()>& open) {
  QStringList entries;
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&entries, &closer] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* action : menu->actions()) entries << action->text();
      menu->close();
      closer.stop();
    }
  });
  closer.start();
  open();
  return entries;
}

// A keyboard user reaches the report by Tab after the buttons, selects it
// with Shift and the arrows or Ctrl+A, copies it, and opens its menu.
TEST_F(Form1Test, ReportIsReachedSelectedAndCopiedByKeyboard) {
  Form1& form = LoadedForm();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QString report = QStringLiteral(
      "Auf Laufwerk C: wurden 2 Dateien gefunden\r\n\r\nDie Clustergröße beträgt 4 KB\r\n");
  form.SetReport(report);
  auto* area = Child<forms::ReportLabel>("ReportLBL");

  Button(1)->setFocus();
  QTest::keyClick(Button(1), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), area);

  // Shift+Down selects from the start to the next line, Shift+Up takes it back.
  QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
  const QString firstLine = area->SelectedText();
  EXPECT_FALSE(firstLine.isEmpty());
  EXPECT_TRUE(QStringLiteral("Auf Laufwerk C: wurden 2 Dateien gefunden\n").startsWith(firstLine))
      << firstLine.toStdString();
  QTest::keyClick(area, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(area->SelectedText().size(), firstLine.size() + 1);
  QTest::keyClick(area, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(area, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_TRUE(area->SelectedText().isEmpty()) << area->SelectedText().toStdString();

  QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QStringLiteral("Auf Laufwerk C: wurden 2 Dateien gefunden\n\nDie Clustergröße beträgt 4 KB\n"));

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } menuKeys[] = {{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}};
  for (const auto& press : menuKeys) {
    SCOPED_TRACE(press.key);
    const QStringList entries =
        EntriesOfMenuOpenedBy([&] { QTest::keyClick(area, press.key, press.modifiers); });
    EXPECT_EQ(entries, (QStringList{"&Kopieren", "Alles &markieren"}));
  }
  // F10 alone is no menu key.
  // A menu is open (and the active popup) as soon as the key has been
  // handled; one opened modally would have been seen by the closer.
  EXPECT_TRUE(EntriesOfMenuOpenedBy([&] {
                QTest::keyClick(area, Qt::Key_F10);
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
              }).isEmpty());
  EXPECT_TRUE(messages_.empty());
}

// A run started with Return on Start ends with the focus on Start again, so
// that a second Return runs again instead of opening the help; a focus the
// user moved during the run stays where the user put it.
TEST_F(Form1Test, RunStartedByKeyboardGivesTheFocusBackToStart) {
  tree_.AddFile("a/b.txt", "x");
  for (const bool userMovesFocus : {false, true}) {
    SCOPED_TRACE(userMovesFocus);
    ActingFileSystem fileSystem;
    Form1& form = CreateForm(fileSystem);
    form.Load();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* driveList = Child<QWidget>("DriveList");
    if (userMovesFocus) {
      fileSystem.SetOnFirstList([driveList] {
        QMetaObject::invokeMethod(driveList, [driveList] { driveList->setFocus(); },
                                  Qt::QueuedConnection);
      });
    }

    Button(0)->setFocus();
    QTest::keyClick(Button(0), Qt::Key_Return);
    EXPECT_TRUE(StatusText().startsWith("Analyse abgeschlossen")) << StatusText().toStdString();
    EXPECT_EQ(form.focusWidget(), userMovesFocus ? driveList : Button(0));
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(messages_.empty());
  }
}

// Ende ends the program even while the info dialog is open: both windows
// close, and the program's event loop ends. The close box closes only the
// main window; the dialog stays open, and the program with it.
TEST_F(Form1Test, EndeEndsTheProgramWhileTheInfoDialogIsOpen) {
  const auto openInfo = [this] {
    QTest::mouseClick(Button(2), Qt::LeftButton);
    return QPointer<QWidget>(ShownInfoDialog());
  };

  Form1& closing = LoadedForm();
  QPointer<QWidget> dialog = openInfo();
  ASSERT_TRUE(dialog);
  closing.close();
  EXPECT_FALSE(closing.isVisible());
  EXPECT_TRUE(dialog->isVisible());
  dialog->close();

  Form1& form = LoadedForm();
  dialog = openInfo();
  ASSERT_TRUE(dialog);
  QTimer::singleShot(0, &form, [this] { QTest::mouseClick(Button(1), Qt::LeftButton); });
  constexpr int kStillRunning = 99;
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
  giveUp.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(form.isVisible());
  // Deleted as the program ends, or at least closed.
  EXPECT_TRUE(!dialog || !dialog->isVisible());
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
