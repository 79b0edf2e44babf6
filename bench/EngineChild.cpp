#include "EngineChild.h"

#include "analysis/AnalysisView.h"
#include "analysis/ClusterProbe.h"
#include "analysis/common.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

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

// VmHWM is the kernel's own record of the peak resident set, the same
// figure getrusage's ru_maxrss gives.
std::int64_t PeakResidentKib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) {
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
  }
  return 0;
}

QString OneLine(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "))
      .replace(u'\n', QStringLiteral(" | "));
}

}  // namespace

int RunEngineChild() {
  QTextStream out(stdout);
  const platform::Drive* drive = platform::DriveMap::FromEnvironment().Find(u'D');
  if (drive == nullptr) {
    out << "message=drive D: is not mapped\n";
    return 2;
  }
  QStringList messages;
  platform::ScopedMessagePresenter presenter(
      [&messages](const QString& text, platform::MessageIcon, const QString&) {
        messages << OneLine(text);
      });
  SilentView view(drive->ListEntry());
  platform::PosixFileSystem fileSystem;
  analysis::ProbeSettings probe;
  // The program looks every 10 ms; a shorter pause keeps the probe from
  // blurring the comparison, which is about scanning and measuring.
  probe.pollInterval = std::chrono::milliseconds(1);

  const Clock::time_point start = Clock::now();
  common::RunAnalysis(view, fileSystem, probe);
  const Clock::time_point end = Clock::now();

  const Clock::time_point scanStart = view.ScanStart().value_or(end);
  out << "probe_ms=" << MillisecondsBetween(start, scanStart) << "\n"
      << "scan_measure_ms=" << MillisecondsBetween(scanStart, end) << "\n"
      << "report=" << OneLine(view.Report()) << "\n"
      << "status=" << view.Status() << "\n"
      << "slack_bytes=" << QString::number(common::LastSlackBytes(), 'g', 9) << "\n"
      << "slack_percent=" << QString::number(common::LastSlackPercent(), 'g', 9) << "\n"
      << "peak_kib=" << PeakResidentKib() << "\n";
  for (const QString& message : messages) out << "message=" << message << "\n";
  out.flush();
  return messages.isEmpty() && view.ScanStart() ? 0 : 1;
}

EngineFigures ParseEngineOutput(const QByteArray& output) {
  EngineFigures figures;
  for (const QString& line : QString::fromUtf8(output).split(u'\n')) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QString key = line.left(equals);
    const QString value = line.mid(equals + 1);
    if (key == u"probe_ms") {
      figures.probeMs = value.toDouble();
    } else if (key == u"scan_measure_ms") {
      figures.scanAndMeasureMs = value.toDouble();
    } else if (key == u"report") {
      figures.report = value;
    } else if (key == u"status") {
      figures.status = value;
    } else if (key == u"slack_bytes") {
      figures.slackBytes = value.toFloat();
    } else if (key == u"slack_percent") {
      figures.slackPercent = value.toFloat();
    } else if (key == u"peak_kib") {
      figures.peakKib = value.toLongLong();
    } else if (key == u"message") {
      figures.messages << value;
    }
  }
  static const QRegularExpression count(QStringLiteral("wurden (\\d+) Dateien gefunden"));
  const QRegularExpressionMatch match = count.match(figures.report);
  if (match.hasMatch()) figures.files = match.captured(1).toLongLong();
  return figures;
}

}  // namespace bench
