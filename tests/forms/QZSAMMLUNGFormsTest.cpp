/*
 * Tests the helpers that centre windows and ShowInfo, which keeps one info dialog. InfoDialogs
 * scans the top-level widgets for dialog instances. ExpectedPosition works out where the load step
 * should put one: the screen's top-left corner on small screens, and otherwise centred by frame
 * size through CenteredOffset. The ShowInfoTest fixture records shell requests so nothing opens,
 * and closes any dialog before and after each case. The cases cover the first showing, a second
 * call while the dialog is open, reopening after a close, and the program ending when its last
 * window closes.
 */
#include "forms/QZSAMMLUNGForms.h"

#include "forms/InfoFormFreeware.h"
#include "platform/ShellOpen.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using QZSAMMLUNG::CenteredOffset;
using QZSAMMLUNG::CenterForm;
using QZSAMMLUNG::ShowInfo;

QList<InfoFormFreeware*> InfoDialogs() {
  QList<InfoFormFreeware*> dialogs;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<InfoFormFreeware*>(window)) dialogs.append(dialog);
  }
  return dialogs;
}

InfoFormFreeware* InfoDialog() {
  const QList<InfoFormFreeware*> dialogs = InfoDialogs();
  return dialogs.isEmpty() ? nullptr : dialogs.first();
}

// Centres by the frame, title bar and borders included, not by the client size.
QPoint CentredPosition(const QWidget& window) {
  const QRect screen = window.screen()->geometry();
  const QRect frame = window.frameGeometry();
  return {screen.left() + CenteredOffset(screen.width(), frame.width()),
          screen.top() + CenteredOffset(screen.height(), frame.height())};
}

// Where the load step puts the dialog on its screen.
QPoint ExpectedPosition(const InfoFormFreeware& dialog) {
  const QRect screen = dialog.screen()->geometry();
  return InfoFormFreeware::PlacesInCorner(static_cast<float>(screen.width()),
                                          static_cast<float>(screen.height()))
             ? screen.topLeft()
             : CentredPosition(dialog);
}

QLabel* InfoLabel(InfoFormFreeware& dialog) {
  return dialog.findChild<QLabel*>(QStringLiteral("Label(0)"));
}

// The difference is rounded to an integer and then halved toward zero: 800 - 626 = 174 gives 87, 0
// - 3 = -3 gives -1, and 1024 - 1021.4 = 2.6 rounds to 3 and gives 1.
TEST(CenteredOffset, HalvesTheRoundedDifferenceTowardZero) {
  struct Case {
    double screen;
    double outer;
    int offset;
  };
  const Case cases[] = {
      {9600, 6001, 1799},  {800, 626, 87},     {800, 800, 0},     {6001, 9600, -1799},
      {0, 3, -1},          {100, 97.5, 1},     {100, 96.5, 2},    {100, 97.4, 1},
      {1024, 1023.6, 0},   {1024, 1022.6, 0},  {1024, 1021.4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen << " - " << c.outer);
    EXPECT_EQ(CenteredOffset(c.screen, c.outer), c.offset);
  }
}

TEST(CenterForm, PutsTheFrameInTheMiddleOfItsScreen) {
  // The odd sizes exercise the truncation, and 4000 x 3000 is likely larger than the screen.
  for (const QSize size : {QSize(300, 200), QSize(301, 201), QSize(4000, 3000)}) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    QWidget window;
    window.setFixedSize(size);
    window.move(3, 5);
    window.show();
    CenterForm(window);
    EXPECT_EQ(window.frameGeometry().topLeft(), CentredPosition(window));
  }
  // A window larger than its screen gets negative offsets, so its frame starts to the left of and
  // above the screen.
  QWidget tooLarge;
  tooLarge.setFixedSize(tooLarge.screen()->geometry().size() + QSize(100, 40));
  tooLarge.show();
  CenterForm(tooLarge);
  EXPECT_LT(tooLarge.frameGeometry().left(), tooLarge.screen()->geometry().left());
  EXPECT_LT(tooLarge.frameGeometry().top(), tooLarge.screen()->geometry().top());
}

// Every case starts with the one dialog closed; nothing is opened for real.
class ShowInfoTest : public testing::Test {
 protected:
  // The recorder discards every request.
  ShowInfoTest() : recorder_([](const QString&, int) {}) { CloseDialog(); }
  ~ShowInfoTest() override { CloseDialog(); }

  static void CloseDialog() {
    if (InfoFormFreeware* dialog = InfoDialog()) dialog->close();
  }

 private:
  platform::ScopedShellOpenRecorder recorder_;
};

TEST_F(ShowInfoTest, FirstCallLoadsAndShowsANonModalDialogWithoutOwner) {
  ShowInfo();
  InfoFormFreeware* dialog = InfoDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Info \u00fcber Clustomat"));
  EXPECT_EQ(dialog->InfoText(), InfoFormFreeware::ComposeInfoText(QDate::currentDate().year()));
  // The frame is not known before the first showing; once it is, the
  // dialog is placed again by it.
  EXPECT_TRUE(QTest::qWaitFor(
      [dialog] { return dialog->frameGeometry().topLeft() == ExpectedPosition(*dialog); }, 2000))
      << "frame at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
  // A frame larger than the client area shows the frame was known when the dialog was placed.
  EXPECT_NE(dialog->frameGeometry().size(), dialog->size());

  // Opened, it takes the keyboard, on the button that closes it.
  EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
  EXPECT_EQ(QApplication::focusWidget(),
            dialog->findChild<QWidget*>(QStringLiteral("Btn(3)")));
}

TEST_F(ShowInfoTest, SecondCallWhileOpenKeepsOneDialogWithTextAndPositionUnchanged) {
  ShowInfo();
  InfoFormFreeware* dialog = InfoDialog();
  ASSERT_NE(dialog, nullptr);
  // Stand-ins for what the user may have done meanwhile: moved the dialog.
  dialog->move(dialog->x() + 13, dialog->y() + 7);
  const QPoint moved = dialog->pos();
  // The changed label shows whether a second call reloads the text.
  InfoLabel(*dialog)->setText(QStringLiteral("unverändert"));

  ShowInfo();
  EXPECT_EQ(InfoDialogs().size(), 1);
  EXPECT_EQ(InfoDialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  // A second call neither moves nor reloads the open dialog.
  EXPECT_EQ(dialog->pos(), moved);
  EXPECT_EQ(InfoLabel(*dialog)->text(), QStringLiteral("unverändert"));
}

TEST_F(ShowInfoTest, ReopeningAfterCloseRunsTheLoadStepAgain) {
  ShowInfo();
  QPointer<InfoFormFreeware> dialog = InfoDialog();
  ASSERT_NE(dialog, nullptr);
  // The close button hides the dialog without destroying it, as the still-valid QPointer shows.
  dialog->BtnClick(3);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_FALSE(dialog->isVisible());

  // Moved and relabelled while hidden, so the reopening must place it and set its text again.
  dialog->move(dialog->x() + 21, dialog->y() + 9);
  InfoLabel(*dialog)->setText(QStringLiteral("alt"));
  ShowInfo();
  EXPECT_EQ(InfoDialog(), dialog.data());
  EXPECT_EQ(InfoDialogs().size(), 1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->frameGeometry().topLeft(), ExpectedPosition(*dialog));
  QString shown = dialog->InfoText();
  shown.replace(QChar(13), QChar('\n'));
  EXPECT_EQ(InfoLabel(*dialog)->text(), shown);
}

// The program's own quit rule: it ends when its last window closes. The
// suite's main turns that rule off, so the case turns it on for its own
// event loop, with a timer that ends the loop should the rule misfire.
TEST_F(ShowInfoTest, ProgramRunsUntilTheDialogClosesAfterTheMainWindow) {
  QWidget mainWindow;  // stands in for the main window
  mainWindow.show();
  ShowInfo();
  QPointer<InfoFormFreeware> dialog = InfoDialog();
  ASSERT_NE(dialog, nullptr);

  int lastWindowClosed = 0;
  int closedAfterMainWindow = -1;
  bool dialogOpenAfterMainWindow = false;
  // Counts the application's last-window-closed signal; it is disconnected after the loop so later
  // cases add nothing.
  const QMetaObject::Connection counting = QObject::connect(
      qApp, &QGuiApplication::lastWindowClosed, qApp, [&] { ++lastWindowClosed; });
  // The main window closes as soon as the loop runs; 100 ms later the dialog is checked (still
  // open, no signal yet) and then closed.
  QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
  QTimer::singleShot(100, dialog.data(), [&] {
    closedAfterMainWindow = lastWindowClosed;
    dialogOpenAfterMainWindow = dialog->isVisible();
    dialog->close();
  });
  QTimer safety;
  safety.setSingleShot(true);
  // Exit code 2 marks the timeout, so a result of 0 shows the quit rule ended the loop.
  QObject::connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
  safety.start(5000);

  qApp->setQuitOnLastWindowClosed(true);
  const int result = qApp->exec();
  qApp->setQuitOnLastWindowClosed(false);
  QObject::disconnect(counting);

  EXPECT_EQ(result, 0) << "the event loop did not end when the last window closed";
  EXPECT_EQ(closedAfterMainWindow, 0);
  EXPECT_TRUE(dialogOpenAfterMainWindow);
  EXPECT_EQ(lastWindowClosed, 1);

  // Leaving the event loop disposes of the dialog; the next Info makes a new one.
  EXPECT_TRUE(dialog.isNull());
  // After the old dialog is gone, a new call makes exactly one new dialog.
  ShowInfo();
  EXPECT_EQ(InfoDialogs().size(), 1);
}

}  // namespace
