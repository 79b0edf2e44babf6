#pragma once

#include "report/Analyse.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>

namespace report {

// Shows progress on one line of `stream` ("12345 Dateien, 678 Ordner,
// 4567 Dateien/s"), rewritten at most every 200 ms and wiped on Done(), so
// that nothing of it stays between the lines of other output. The caller
// decides whether the stream is a terminal; the stream is not owned.
class TerminalProgress final : public ProgressSink {
 public:
  // Milliseconds from any fixed start, never decreasing.
  using Clock = std::function<qint64()>;

  // `clock` times the intervals and the rates; without one, the system's
  // monotonic clock does.
  explicit TerminalProgress(std::FILE* stream, Clock clock = {});

  void Update(const Progress& progress) override;
  void Done() override;

 private:
  std::FILE* stream_;
  Clock clock_;
  qint64 startMs_ = 0;
  qint64 lastShownMs_ = 0;
  qint64 measureStartMs_ = -1;
  std::int64_t measuredAtStart_ = 0;
  bool shown_ = false;
};

// Ignores all progress.
class NoProgress final : public ProgressSink {
 public:
  void Update(const Progress&) override {}
  void Done() override {}
};

}  // namespace report
