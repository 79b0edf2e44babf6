#include "report/TerminalProgress.h"

#include "report/Messages.h"

#include <QElapsedTimer>

#include <memory>
#include <utility>

namespace report {

namespace {

constexpr qint64 kIntervalMs = 200;

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream, Clock clock)
    : stream_(stream), clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [timer = std::make_shared<QElapsedTimer>()] {
      if (!timer->isValid()) timer->start();
      return timer->elapsed();
    };
  }
  startMs_ = clock_();
}

void TerminalProgress::Update(const Progress& progress) {
  const qint64 now = clock_() - startMs_;
  // Measuring is timed from its first report, counting only the files
  // measured since, so that its rate is not the scan's.
  if (progress.measured > 0 && measureStartMs_ < 0) {
    measureStartMs_ = now;
    measuredAtStart_ = progress.measured;
    lastShownMs_ = now;
  }
  // Nothing for the first interval of a phase: short runs leave no flicker,
  // and no rate is shown before there is time to take it over.
  if (now - lastShownMs_ < kIntervalMs) return;
  lastShownMs_ = now;
  const bool measuring = progress.measured > 0;
  const qint64 phaseStart = measuring ? measureStartMs_ : 0;
  const double seconds = static_cast<double>(now - phaseStart) / 1000.0;
  const std::int64_t done = measuring ? progress.measured - measuredAtStart_ : progress.files;
  const auto rate = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / seconds) : 0;
  QString line;
  if (measuring) {
    line = messages::Pick("%1 von %2 Dateien gemessen, %3 Dateien/s",
                          "%1 of %2 files measured, %3 files/s")
               .arg(progress.measured)
               .arg(progress.files)
               .arg(rate);
  } else {
    line = messages::Pick("%1 Dateien, %2 Ordner, %3 Dateien/s", "%1 files, %2 folders, %3 files/s")
               .arg(progress.files)
               .arg(progress.folders)
               .arg(rate);
  }
  // Carriage return and "erase line": the next update overwrites this one.
  std::fputs(("\r\033[K" + line).toUtf8().constData(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

void TerminalProgress::Done() {
  if (shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
  }
  shown_ = false;
  lastShownMs_ = 0;
  measureStartMs_ = -1;
  measuredAtStart_ = 0;
  startMs_ = clock_();
}

}  // namespace report
