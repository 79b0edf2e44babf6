/*
 * Runs one analysis in this process the way the window's Start would. A SilentView records the
 * report, the status and the moment the scan starts while still processing events. RunEngineChild
 * times forms::AnalysisSession::Run around that view and writes the resulting RunFigures to
 * stdout.
 */
#include "EngineChild.h"

#include "RunFigures.h"

#include "analysis/AnalysisView.h"
#include "forms/AnalysisSession.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>

#include <chrono>
#include <optional>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A main window that shows nothing but keeps the last report and status and
// notes when the scan begins. Events are still processed, as the program's
// window does, so that their cost is part of the figures.
class SilentView final : public analysis::AnalysisView {
 public:
  explicit SilentView(QString driveText) : driveText_(std::move(driveText)) {}

  QString DriveText() const override { return driveText_; }
  void SetStartEnabled(bool) override {}
  void SetRatingEnabled(bool) override {}
  void SetRowHighlighted(int, bool) override {}
  void SetRowPercent(int, const QString&, float) override {}
  void SetReport(const QString& text) override { report_ = text; }
  void SetStatus(const QString& text) override { status_ = text; }
  void SetStatusTimerEnabled(bool enabled) override {
    // Only the first enabling counts as the scan start; later toggles do not move it.
    if (enabled && !scanStart_) scanStart_ = Clock::now();
  }
  bool ProcessEvents() override {
    QCoreApplication::processEvents();
    return true;
  }

  const QString& Report() const { return report_; }
  const QString& Status() const { return status_; }
  std::optional<Clock::time_point> ScanStart() const { return scanStart_; }

 private:
  QString driveText_;
  QString report_;
  QString status_;
  std::optional<Clock::time_point> scanStart_;
};

}  // namespace

int RunEngineChild() {
  const platform::Drive* drive = platform::DriveMap::FromEnvironment().Find(u'D');
  RunFigures figures;
  if (drive == nullptr) {
    figures.messages << QStringLiteral("drive D: is not mapped");
    WriteRunFigures(figures);
    // The figures are still written, so the parent reads the reason as a message.
    return 2;
  }
  // Created before the session so that any box shown during Run is collected instead of waiting
  // for a click.
  const MessageCollector messages;
  SilentView view(drive->ListEntry());
  platform::PosixFileSystem fileSystem;

  // Taken before the session is constructed, so its construction is part of runMs.
  const Clock::time_point start = Clock::now();
  forms::AnalysisSession session;
  session.Run(view, fileSystem, BenchProbeSettings());
  const Clock::time_point end = Clock::now();

  figures.runMs = MillisecondsBetween(start, end);
  // value_or(end) gives 0 when the scan never started.
  figures.scanAndMeasureMs = MillisecondsBetween(view.ScanStart().value_or(end), end);
  figures.report = view.Report();
  figures.status = view.Status();
  figures.slackBytes = session.LastSlackBytes();
  figures.slackPercent = session.LastSlackPercent();
  figures.messages = messages.Messages();
  WriteRunFigures(figures);
  // Exits 0 only when no message box appeared and the scan started; an error box alone gives 1.
  return figures.messages.isEmpty() && view.ScanStart() ? 0 : 1;
}

}  // namespace bench
