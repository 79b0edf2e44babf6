#include "forms/Form1.h"

#include "Form1Fixture.h"
#include "platform/Drives.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

// The main window among other windows and under the keyboard: focus order,
// access keys, Return, its placement, and the info dialog that takes the
// keyboard over from it.
namespace {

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
                                         "Command1(4)", "Command1(1)"}));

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

  // A button pressed by its access key clicks after a short animation.
  const auto pressAccessKey = [&form](Qt::Key key) {
    QTest::keyClick(&form, key, Qt::AltModifier);
    QTest::qWait(250);
  };

  QTest::mouseClick(Button(4), Qt::LeftButton);
  pressAccessKey(Qt::Key_B);
  EXPECT_TRUE(messages_.empty());

  // Once a run has enabled it, the access key shows the rating.
  form.SetRatingEnabled(true);
  pressAccessKey(Qt::Key_B);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(messages_[0].caption, "Clustomat");

  // The access key of Ende closes the window like a click.
  pressAccessKey(Qt::Key_E);
  EXPECT_FALSE(form.isVisible());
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
  QWidget* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "InfoFormFreeware" && window->isVisible()) dialog = window;
  }
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Btn(4)");

  // Alt+S is the dialog's "Fenster &schliessen", not the main window's Start.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000));
  EXPECT_EQ(StatusText(), kPrompt);
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
