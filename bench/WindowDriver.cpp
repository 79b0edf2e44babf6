// The program's window as the user meets it, driven for the benchmark:
// creates the main window through its load handler, selects drive D: of the
// drive map in force, clicks Start and times until the status line reads
// "Analyse abgeschlossen". Writes its figures for the benchmark to stdout.
// Runs on whatever platform QT_QPA_PLATFORM names.
//
//   CLUSTOMAT_DRIVES="C=/scratch;D=/tree" clustomat_window_bench

#include "RunFigures.h"

#include "analysis/common.h"
#include "forms/Form1.h"
#include "platform/Drives.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

const QString kDone = QStringLiteral("Analyse abgeschlossen");
constexpr std::chrono::minutes kLongestRun{10};
constexpr int kLongestBridgeWait = 60000;

template <typename Control>
Control* Find(const Form1& form, const char* name, QStringList& problems) {
  auto* control = form.findChild<Control*>(QString::fromLatin1(name));
  if (control == nullptr) problems << QStringLiteral("no control %1").arg(QLatin1String(name));
  return control;
}

// Clicks Start and waits, processing events, until the run is done or a
// message box reports that it ended otherwise. Returns the milliseconds from
// the click on.
double ClickStartAndWait(QPushButton& start, const QLabel& status,
                         const bench::MessageCollector& messages) {
  const Clock::time_point clicked = Clock::now();
  // The run is one long call inside the click; the loop only matters for a
  // run that hands its end to the event loop.
  QTest::mouseClick(&start, Qt::LeftButton);
  while (status.text() != kDone && messages.Messages().isEmpty() &&
         Clock::now() - clicked < kLongestRun) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  const bench::MessageCollector messages;
  bench::RunFigures figures;

  const platform::Drive* drive = platform::DriveMap::FromEnvironment().Find(u'D');
  if (drive == nullptr) {
    figures.messages << QStringLiteral("drive D: is not mapped");
    bench::WriteRunFigures(figures);
    return 2;
  }

  Form1 form(nullptr, bench::BenchProbeSettings());
  form.Load();
  QStringList problems;
  if (!QTest::qWaitForWindowExposed(&form)) problems << QStringLiteral("window never shown");
  // The bridge connects in the background, through the session bus to the
  // accessibility bus and its registry, each started on first use: seconds
  // on a busy machine. The run should meet it connected, as a screen
  // reader's user would, so the wait is for the bridge, not for a time.
  if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
    const Clock::time_point shown = Clock::now();
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, kLongestBridgeWait)) {
      std::fprintf(stderr, "the accessibility bridge did not come up\n");
    }
    figures.bridgeWaitMs = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
  }
  auto* driveList = Find<QComboBox>(form, "DriveList", problems);
  auto* start = Find<QPushButton>(form, "Command1(0)", problems);
  const auto* status = Find<QLabel>(form, "SBar.Panel1", problems);
  const int entry = driveList != nullptr ? driveList->findText(drive->ListEntry()) : -1;
  if (driveList != nullptr && entry < 0) problems << QStringLiteral("D: not in the drive list");
  if (!problems.isEmpty()) {
    figures.messages = problems;
    bench::WriteRunFigures(figures);
    return 2;
  }
  driveList->setCurrentIndex(entry);

  const bool bridgeAtClick = QAccessible::isActive();
  figures.runMs = ClickStartAndWait(*start, *status, messages);
  const bool bridgeAtEnd = QAccessible::isActive();
  figures.accessibility = bridgeAtClick && bridgeAtEnd     ? QStringLiteral("on")
                          : !bridgeAtClick && !bridgeAtEnd ? QStringLiteral("off")
                                                           : QStringLiteral("partly");
  figures.report = form.Report();
  figures.status = status->text();
  figures.slackBytes = form.Session().LastSlackBytes();
  figures.slackPercent = form.Session().LastSlackPercent();
  figures.messages = messages.Messages();
  bench::WriteRunFigures(figures);
  return figures.status == kDone && figures.messages.isEmpty() ? 0 : 1;
}
