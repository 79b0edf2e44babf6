#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// One analysis run in a process of its own, so that the process's peak
// memory is the engine's alone, and the figures it reports to the parent.
namespace bench {

// What one child run reports.
struct EngineFigures {
  // From the start of the scan to the end of the run: scan plus measuring
  // with every display refresh, without process start and probe.
  double scanAndMeasureMs = 0;
  // The cluster-size probe, helper start included.
  double probeMs = 0;
  // The file count of the final report; -1 when there was none.
  std::int64_t files = -1;
  // The final report with its line breaks shown as " | ".
  QString report;
  QString status;
  float slackBytes = 0;
  float slackPercent = 0;
  // The process's peak resident set (VmHWM) in KiB.
  std::int64_t peakKib = 0;
  // Message boxes the run showed, such as an error that ended it.
  QStringList messages;
};

// The child's side: analyses drive D: of the drive map in force through
// common::RunAnalysis, with a view that shows nothing, and prints the
// figures on stdout for ParseEngineOutput. Needs a QCoreApplication.
// Returns the process's exit code: 0 when the run completed.
int RunEngineChild();

// The parent's side: the figures from the child's output; fields the output
// lacks keep their defaults.
EngineFigures ParseEngineOutput(const QByteArray& output);

}  // namespace bench
