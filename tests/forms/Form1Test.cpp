/*
 * Tests of the main window, each on a fresh Form1 from the shared fixture, whose drive C: is a
 * temporary tree and whose message boxes, shell opens and program end are only recorded in
 * messages_, opened_ or a thrown ProgramEnded. They cover the start-up texts, the pixel layout,
 * the Windows version gate, dispatch of buttons and banners, and the spacing of event rounds while
 * a run yields. Further cases drive the status timer and the view setters directly, and run whole
 * analyses with Start. Tests that must act in the middle of a run use ActingFileSystem: its first
 * listing posts the action, and every listing moves the clock past the spacing, so the next yield
 * handles that action.
 */
#include "forms/Form1.h"

#include "Form1Fixture.h"
#include "forms/Contrast.h"

#include "analysis/AAI.h"
#include "analysis/ClusterProbe.h"
#include "helper/HelperProtocol.h"
#include "forms/ReportLabel.h"
#include "platform/Drives.h"
#include "platform/HostPaths.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/ProgramEnd.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "shared/Product.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using form1test::ActingFileSystem;
using form1test::Form1Test;
using form1test::kPrompt;
using form1test::kRefusal;
using platform::MessageIcon;

// LoadedForm runs under the fixture's version "4.10.2222", which passes the version gate, so no
// message is expected here.
TEST_F(Form1Test, StartUpFillsTheWindowUnderGermanSettings) {
  Form1& form = LoadedForm();

  // The seven rows double in size from 512 bytes to 32 KB; row i's size label, percent label and
  // bar all carry the index i in their names.
  const QStringList sizes = {"512 Byte", "1 KB", "2 KB", "4 KB", "8 KB", "16 KB", "32 KB"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Child<QLabel>(QStringLiteral("SizeLBL(%1)").arg(i))->text(), sizes[i]) << i;
    EXPECT_EQ(Child<QLabel>(QStringLiteral("PrzLBL(%1)").arg(i))->text(), "0 %") << i;
    auto* bar = Child<QProgressBar>(QStringLiteral("SLB(%1)").arg(i));
    EXPECT_EQ(bar->value(), 0) << i;
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
  }
  EXPECT_EQ(form.Report(), kPrompt);
  EXPECT_EQ(Child<forms::ReportLabel>("ReportLBL")->ShownText(), kPrompt);
  EXPECT_EQ(StatusText(), kPrompt);
  EXPECT_EQ(form.windowTitle(), "Clustomat");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Button(0)->isEnabled());
  EXPECT_FALSE(Button(4)->isEnabled());
  EXPECT_FALSE(Child<QLabel>("Image2")->isVisible());
  EXPECT_EQ(Child<QLabel>("Image1")->toolTip(),
            "Klicken Sie hier, um das Neueste über Clustomat und viele weitere Kelterwerk-Tools "
            "zu erfahren ...");
  EXPECT_EQ(Child<QLabel>("Image2")->toolTip(),
            "Klicken Sie hier, um das Neueste über Clustomat und viele weitere interessante "
            "Brunnhall-Themen zu erfahren ...");
  // The status timer exists from the start but stays off until a run switches it on; it ticks
  // every 500 ms.
  auto* timer = Child<QTimer>("StatusTimer");
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);

  const QStringList captions = {"&Start", "&Ende", "&Info", "&Hilfe", "&Bewertung"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Button(i)->text(), captions[i]);
  EXPECT_EQ(Child<QGroupBox>("Frame1")->title(), "Analyse");
  EXPECT_EQ(Child<QGroupBox>("Frame2")->title(), "Report");
  EXPECT_EQ(Child<QLabel>("Label1")->text(), "Laufwerk");
  EXPECT_TRUE(messages_.empty());
}

// At a desktop font no larger than the design's 11 pixels, the window is
// laid out as drawn: 15 twips a pixel.
TEST_F(Form1Test, LayoutFollowsTheTwipsTables) {
  // The smaller application font is set before the window is built; the unique_ptr's deleter puts
  // the desktop font back whenever the test leaves, so later tests in the same process see the
  // original font.
  const QFont desktop = QApplication::font();
  QFont small = desktop;
  small.setPointSize(8);
  QApplication::setFont(small);
  const std::unique_ptr<QFont, void (*)(QFont*)> restore(
      new QFont(desktop), [](QFont* font) {
        QApplication::setFont(*font);
        delete font;
      });
  Form1& form = LoadedForm();

  // 563 by 330 pixels is 8445 by 4950 twips at 15 twips a pixel; equal minimum and maximum sizes
  // mean the user cannot resize it.
  EXPECT_EQ(form.size(), QSize(563, 330));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.testAttribute(Qt::WA_DeleteOnClose));

  // Each rectangle is a geometry relative to the control's parent widget, in pixels.
  const struct {
    const char* name;
    QRect pixels;
  } controls[] = {
      {"Frame1", {8, 8, 357, 261}},       {"DriveList", {60, 20, 249, 21}},
      {"Command1(0)", {308, 20, 41, 21}}, {"SLB(0)", {60, 60, 249, 21}},
      {"SLB(6)", {60, 228, 249, 21}},     {"Frame2", {372, 8, 185, 261}},
      {"ReportLBL", {12, 20, 165, 181}},  {"Image1", {8, 276, 129, 29}},
      {"Command1(3)", {196, 276, 81, 29}}, {"Command1(1)", {476, 276, 81, 29}},
      {"Image2", {208, 520, 61, 21}},     {"SBar", {0, 313, 563, 17}},
  };
  for (const auto& control : controls) {
    EXPECT_EQ(Child<QWidget>(control.name)->geometry(), control.pixels) << control.name;
  }

  // Row labels never reach into their bars, even with the widest texts the
  // run writes, and stay centred on them.
  form.SetRowPercent(3, QStringLiteral(" 99,9 %"), 99.9f);
  auto* frame = Child<QGroupBox>("Frame1");
  for (int i = 0; i < 7; ++i) {
    const QRect bar = Child<QWidget>(QStringLiteral("SLB(%1)").arg(i))->geometry();
    const QRect size = Child<QWidget>(QStringLiteral("SizeLBL(%1)").arg(i))->geometry();
    const QRect percent = Child<QWidget>(QStringLiteral("PrzLBL(%1)").arg(i))->geometry();
    EXPECT_LT(size.right(), bar.left()) << i;
    EXPECT_GT(percent.left(), bar.right()) << i;
    // A bar spans x 60 to 308 (60 + 249 - 1), so percent labels at x 312 leave a gap of three
    // pixels and must end by x 356, the last column of Frame1's 357-pixel width.
    EXPECT_EQ(percent.left(), 312) << i;
    EXPECT_LE(percent.right(), frame->width() - 1) << i;
    EXPECT_NEAR(size.center().y(), bar.center().y(), 1) << i;
    EXPECT_NEAR(percent.center().y(), bar.center().y(), 1) << i;
  }

  // Image1 stretches its picture to its size and shows a custom 32 by 32 bitmap cursor whose hot
  // spot is its top-left corner.
  auto* image1 = Child<QLabel>("Image1");
  EXPECT_TRUE(image1->hasScaledContents());
  EXPECT_EQ(image1->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(image1->cursor().hotSpot(), QPoint(0, 0));
  EXPECT_EQ(image1->cursor().pixmap().size(), QSize(32, 32));
}

// identity is what the Windows version variable is set to; refused says whether Load must refuse
// to run.
struct VersionCase {
  const char* identity;
  bool refused;
};

class Form1VersionGateTest : public Form1Test, public testing::WithParamInterface<VersionCase> {};

// This ScopedEnv overrides the fixture's version for this case and is set before CreateForm, so
// that Load reads it.
TEST_P(Form1VersionGateTest, RefusesWindows2000AndLater) {
  testsupport::ScopedEnv version(platform::kWindowsVersionVariable, GetParam().identity);
  Form1& form = CreateForm();

  if (GetParam().refused) {
    // Load throws because the fixture's program-end handler throws ProgramEnded in place of ending
    // the process.
    EXPECT_THROW(form.Load(), platform::ProgramEnded);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, kRefusal);
    EXPECT_EQ(messages_[0].icon, MessageIcon::kStop);
    EXPECT_EQ(messages_[0].caption, "Clustomat");
    // The window is up, with its texts, while the refusal is shown.
    EXPECT_TRUE(messages_[0].mainWindowVisible);
    EXPECT_EQ(StatusText(), kPrompt);
  } else {
    EXPECT_NO_THROW(form.Load());
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(form.isVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Form1VersionGateTest,
                         testing::Values(VersionCase{"5.0.2195", true},
                                         VersionCase{"5.1.2600/2", true},
                                         VersionCase{"4.10.1998", false},
                                         VersionCase{"4.90.3000", false},
                                         VersionCase{"4.0.1381/2", false}));

// Load must survive an error raised in its own handler: the error becomes one information message,
// not the refusal, and the window keeps working afterwards.
TEST_F(Form1Test, ErrorInAHandlerIsShownAndTheWindowStaysUsable) {
  // A major version of 128 or more overflows the version code.
  testsupport::ScopedEnv version(platform::kWindowsVersionVariable, "200.0.1/2");
  Form1& form = CreateForm();

  ASSERT_NO_THROW(form.Load());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(messages_[0].caption, "Clustomat");
  EXPECT_FALSE(messages_[0].text.isEmpty());
  EXPECT_NE(messages_[0].text, kRefusal);
  EXPECT_TRUE(form.isVisible());

  // The banner click after the error shows that handlers still run.
  QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<QString>{product::kMakerHost});
}

TEST_F(Form1Test, ButtonsAndBannersDispatch) {
  Form1& form = LoadedForm();

  // Hilfe: the help page beside the executable, or the message that there
  // is none; never both.
  QTest::mouseClick(Button(3), Qt::LeftButton);
  if (opened_.empty()) {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "Die Online-Hilfe konnte leider nicht gefunden werden ...");
  } else {
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].endsWith("hilfe.htm") || opened_[0].endsWith("index.htm"))
        << opened_[0].toStdString();
    EXPECT_TRUE(messages_.empty());
  }
  messages_.clear();
  opened_.clear();

  // The banner opens the maker's site and leaves the window as it is.
  QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<QString>{product::kMakerHost});
  // Image2 is hidden (checked at start-up), so its handler is called directly; it opens the
  // magazine's host.
  form.Image2Click();
  EXPECT_EQ(opened_.back(), QString::fromUtf8(product::kMagazineHost));
  opened_.clear();

  // Indices outside the group do nothing.
  for (std::int16_t index : {std::int16_t{-1}, std::int16_t{5}, std::int16_t{32767}}) {
    form.Command1Click(index);
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(form.isVisible());

  // Ende closes the window but does not delete it, and a run still on the
  // stack learns of it from ProcessEvents.
  EXPECT_TRUE(form.ProcessEvents());
  QTest::mouseClick(Button(1), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.ProcessEvents());
  EXPECT_TRUE(messages_.empty());
}

// A run yields after every folder; the window lets the events through only
// once more than its spacing has passed since the last round, and a click
// or a close waiting meanwhile is handled then, while the run goes on.
TEST_F(Form1Test, EventsWaitingWhileARunYieldsAreHandledOnceTheSpacingHasPassed) {
  // The manual clock starts at 0 and moves only when the test advances it.
  form1test::ManualClock clock;
  Form1& form = CreateForm(nullptr, clock.Reader());
  form.Load();
  ASSERT_TRUE(form.ProcessEvents());
  bool handled = false;
  QMetaObject::invokeMethod(&form, [&handled] { handled = true; }, Qt::QueuedConnection);
  // With the last round at time 0, the clock now stands at exactly the spacing, which is not yet
  // more than it, so the posted call still waits; one millisecond more lets the round through.
  clock.Advance(Form1::kEventSpacingMs);
  ASSERT_TRUE(form.ProcessEvents());
  EXPECT_FALSE(handled) << "within the spacing the yield only returns";
  clock.Advance(1);
  ASSERT_TRUE(form.ProcessEvents());
  EXPECT_TRUE(handled);

  QTimer::singleShot(0, &form, &QWidget::close);
  // The last round ran at spacing + 1, and the clock has not moved since, so this yield returns
  // without handling the queued close.
  EXPECT_TRUE(form.ProcessEvents()) << "the close waits for the next round";
  clock.Advance(Form1::kEventSpacingMs + 1);
  EXPECT_FALSE(form.ProcessEvents()) << "a run that yields learns that the window was closed";
}

TEST_F(Form1Test, StatusTimerTicksShowTheFilesFoundSoFar) {
  Form1& form = LoadedForm();
  platform::PosixFileSystem fileSystem;
  // A scan of the still empty drive leaves 0 files found; the tick reads the count that ScanFolder
  // recorded on the form.
  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fileSystem, form);

  form.StatusTimerTick();
  EXPECT_EQ(StatusText(), "Datenträger wird gescannt. Bislang 0 Dateien gefunden");

  tree_.AddFile("a.txt", "1");
  tree_.AddFile("sub/b.txt", "22");
  tree_.AddFile("sub/c.txt");
  // Three files now lie on the drive, in its root and in sub, so the count seen by the next tick
  // becomes 3.
  AAI::ScanFolder(QStringLiteral("C:\\"), true, true, fileSystem, form);

  // The timer itself drives the tick while it is switched on.
  form.SetStatusTimerEnabled(true);
  EXPECT_TRUE(Child<QTimer>("StatusTimer")->isActive());
  // QTRY polls for up to 2000 ms, room for several of the timer's 500 ms ticks.
  QTRY_COMPARE_WITH_TIMEOUT(StatusText(),
                            QStringLiteral("Datenträger wird gescannt. Bislang 3 Dateien gefunden"),
                            2000);
  form.SetStatusTimerEnabled(false);
  EXPECT_FALSE(Child<QTimer>("StatusTimer")->isActive());
}

TEST_F(Form1Test, AnalysisViewReachesTheControls) {
  Form1& form = LoadedForm();
  auto* size = Child<QLabel>("SizeLBL(2)");
  auto* percent = Child<QLabel>("PrzLBL(2)");
  auto* other = Child<QLabel>("PrzLBL(3)");
  const QColor windowText = QApplication::palette().color(QPalette::WindowText);

  // Highlighting colours both labels of row 2 with the red that reaches 5:1 against the window's
  // colour, while row 3 keeps the palette's text colour.
  form.SetRowHighlighted(2, true);
  // A red readable on the window (measured on screen in AccessibilityTest).
  const QColor red = forms::ReadableRed(form.palette().color(QPalette::Window), 5.0);
  EXPECT_EQ(size->palette().color(QPalette::WindowText), red);
  EXPECT_EQ(percent->palette().color(QPalette::WindowText), red);
  EXPECT_EQ(other->palette().color(QPalette::WindowText), windowText);
  form.SetRowHighlighted(2, false);
  EXPECT_EQ(size->palette().color(QPalette::WindowText), windowText);
  EXPECT_EQ(percent->palette().color(QPalette::WindowText), windowText);

  // The bar takes the value rounded to the nearest integer and clamped to 0..100: 26.8 gives 27,
  // 51.17 gives 51, 140 gives 100, -3 gives 0, and NaN gives 0.
  const struct {
    float value;
    int bar;
  } bars[] = {{26.8f, 27}, {51.17f, 51}, {0.0f, 0}, {100.0f, 100}, {140.0f, 100},
              {-3.0f, 0},  {std::nanf(""), 0}};
  for (const auto& c : bars) {
    form.SetRowPercent(5, QStringLiteral(" 12,3 %"), c.value);
    EXPECT_EQ(Child<QProgressBar>("SLB(5)")->value(), c.bar) << c.value;
  }
  // The percent label shows the given text unchanged, whatever the bar value was.
  EXPECT_EQ(Child<QLabel>("PrzLBL(5)")->text(), " 12,3 %");
  // Row 7 and row -1 lie outside the seven rows; these calls need only return without changing
  // anything checked here.
  form.SetRowPercent(7, QStringLiteral("x"), 1.0f);
  form.SetRowHighlighted(-1, true);

  // The report stays exact; the label shows it with line feeds and each
  // number bound to its unit.
  const QString report = QStringLiteral(
      "Auf Laufwerk C: wurden 3 Dateien gefunden\r\n\r\nVerschnitt: 6,141 KB (51,2%)\r\n");
  // The label's text replaces each CR LF with a line feed and puts no-break spaces before "KB" and
  // before "(51,2%)", so a wrap never splits a number from its unit.
  form.SetReport(report);
  EXPECT_EQ(form.Report(), report);
  EXPECT_EQ(Child<forms::ReportLabel>("ReportLBL")->ShownText(),
            QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\n\nVerschnitt: "
                           "6,141\u00a0KB\u00a0(51,2%)\n"));
  form.SetStatus(QStringLiteral("Analyse abgeschlossen"));
  EXPECT_EQ(StatusText(), "Analyse abgeschlossen");

  // The setters switch the buttons directly, independent of any run.
  form.SetStartEnabled(false);
  form.SetRatingEnabled(true);
  EXPECT_FALSE(Button(0)->isEnabled());
  EXPECT_TRUE(Button(4)->isEnabled());
}

TEST_F(Form1Test, StartAnalysesTheChosenDrive) {
  tree_.AddFile("a.txt", QByteArray(1000, 'a'));
  tree_.AddFile("sub/b.txt", QByteArray(5000, 'b'));
  Form1& form = LoadedForm();

  // The click runs the whole analysis before it returns, so the results can be checked straight
  // away.
  QTest::mouseClick(Button(0), Qt::LeftButton);

  EXPECT_EQ(StatusText(), "Analyse abgeschlossen");
  EXPECT_TRUE(form.Report().startsWith("Auf Laufwerk C: wurden 2 Dateien gefunden"))
      << form.Report().toStdString();
  EXPECT_TRUE(Button(0)->isEnabled());
  EXPECT_TRUE(Button(4)->isEnabled());
  EXPECT_FALSE(Child<QTimer>("StatusTimer")->isActive());
  EXPECT_TRUE(form.isVisible());
}

// Ende pressed while a run is in progress: the run returns at the next yield
// that handles events, and the window is neither deleted nor created anew.
TEST_F(Form1Test, EndeDuringARunEndsTheRun) {
  // Five folders give the run several listings and therefore several yields after the first one.
  for (int i = 0; i < 5; ++i) tree_.AddFile("d" + std::to_string(i) + "/f.txt", "x");

  ActingFileSystem fileSystem;
  Form1& form = CreateForm(fileSystem);
  // The first listing queues a click on Ende; the clock moved by that listing lets the next yield
  // handle it, closing the window mid-run.
  fileSystem.SetOnFirstList([&form] {
    QMetaObject::invokeMethod(&form, [&form] { form.Command1Click(1); }, Qt::QueuedConnection);
  });
  form.Load();

  form.Command1Click(0);

  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.ProcessEvents());
  EXPECT_FALSE(Child<QTimer>("StatusTimer")->isActive());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
  // The run returned before it could report completion.
  EXPECT_NE(StatusText(), "Analyse abgeschlossen");
}

// The program in a folder whose name is not UTF-8 (Latin-1 "é"): Hilfe and
// Start find the help page and the helper beside it. The suite runs a copy
// of itself from such a folder, with only this test.
TEST_F(Form1Test, HelpAndHelperAreFoundInAProgramFolderNamedInAnotherEncoding) {
  const std::string programFolder = platform::ExecutableFolder();
  // A program folder without the Latin-1 byte means this is the ordinary run: the executable, the
  // helper and hilfe.htm are copied into a folder named in Latin-1, and this test is run again
  // from there.
  if (programFolder.find('\xE9') == std::string::npos) {
    testsupport::TempTree copy;
    const std::string folder = copy.Path("Programme f\xFCr caf\xE9");
    copy.AddFolder("Programme f\xFCr caf\xE9");
    // /proc/self/exe is the Linux link to the running executable.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    for (const std::filesystem::path& file :
         {self, std::filesystem::path(programFolder) / helper::kHelperName,
          std::filesystem::path(programFolder) / "hilfe.htm"}) {
      std::filesystem::copy_file(file, std::filesystem::path(folder) / file.filename());
    }
    // The filter runs only this test in the copy, and the copy's folder contains the byte, so the
    // copy takes the second branch and does not copy itself again.
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    platform::ChildProgram run = platform::ChildProgram::Start(
        folder + "/" + self.filename().string(),
        {QStringLiteral("--gtest_filter=Form1Test.") + QString::fromStdString(name)});
    ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(60)));
    EXPECT_TRUE(run.HowEnded().exited);
    // The copy exits with 0 only if all of its checks passed.
    EXPECT_EQ(run.HowEnded().code, 0) << "the copy's own output says what failed";
    return;
  }

  tree_.AddFile("a.txt", QByteArray(1000, 'a'));
  Form1& form = LoadedForm();
  QTest::mouseClick(Button(3), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u) << (messages_.empty() ? "" : messages_[0].text.toStdString());
  // The recorded target is a drive path; ToHostPath maps it back through the drive map so it can
  // be compared with the host folder.
  EXPECT_EQ(platform::DriveMap::FromEnvironment().ToHostPath(opened_[0]),
            programFolder + "/hilfe.htm");

  // Start needs the helper program from the same folder; no message and a completed status show it
  // was found and run.
  QTest::mouseClick(Button(0), Qt::LeftButton);
  EXPECT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
  EXPECT_EQ(StatusText(), "Analyse abgeschlossen");
  EXPECT_TRUE(form.Report().startsWith("Auf Laufwerk C: wurden 1 Dateien gefunden"))
      << form.Report().toStdString();
}

}  // namespace
