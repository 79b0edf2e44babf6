#pragma once

#include "analysis/ClusterProbe.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// What a child that runs the program's analysis (the engine child, the
// window driver) reports to the benchmark, one "key=value" line each.
namespace bench {

struct RunFigures {
  // The analysis run as its caller sees it: from the call (or the click on
  // Start) to its end, probe included.
  double runMs = 0;
  // From the start of the scan to the end of the run; 0 when not known.
  double scanAndMeasureMs = 0;
  // The file count of the final report; -1 when there was none.
  std::int64_t files = -1;
  // The final report with its line breaks shown as " | ".
  QString report;
  QString status;
  float slackBytes = 0;
  float slackPercent = 0;
  // Whether an accessibility bridge was active during the run: "on" at the
  // click on Start and at the end, "off" at neither, "partly" otherwise.
  QString accessibility = QStringLiteral("off");
  // How long the window waited for its bridge to come up before the click;
  // 0 when it did not wait for one.
  double bridgeWaitMs = 0;
  // Message boxes the run showed, such as an error that ended it.
  QStringList messages;
};

// The probe as the benchmark's children run it: the program looks for the
// helper's result every 10 ms, a shorter pause keeps that wait from
// blurring figures that are about scanning and measuring.
analysis::ProbeSettings BenchProbeSettings();

// While alive, message boxes are collected (one line each) instead of shown,
// so that a child never waits for a click.
class MessageCollector {
 public:
  MessageCollector();
  // The texts of the boxes shown so far, in order.
  const QStringList& Messages() const { return messages_; }

 private:
  QStringList messages_;
  platform::ScopedMessagePresenter presenter_;
};

// `text` with its line breaks shown as " | ".
QString OneLine(QString text);

// Writes `figures` to stdout (files is taken from the report, not written).
void WriteRunFigures(const RunFigures& figures);

// The figures from a child's output; fields the output lacks keep their
// defaults.
RunFigures ParseRunFigures(const QByteArray& output);

// The file count that a report text names, or -1 when it names none.
std::int64_t FilesInReport(const QString& report);

}  // namespace bench
