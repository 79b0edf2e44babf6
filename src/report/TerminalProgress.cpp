#include "report/TerminalProgress.h"

#include "report/Messages.h"

namespace report {

namespace {

constexpr qint64 kIntervalMs = 200;

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream) : stream_(stream) { started_.start(); }

void TerminalProgress::Update(const Progress& progress) {
  const qint64 now = started_.elapsed();
  // Nothing for the first interval: short runs leave no flicker.
  if (now - lastShownMs_ < kIntervalMs) return;
  lastShownMs_ = now;
  // Each phase has its own rate: measuring is timed from its first report.
  if (progress.measured > 0 && measureStartMs_ < 0) measureStartMs_ = now;
  const qint64 phaseStart = progress.measured > 0 ? measureStartMs_ : 0;
  const double seconds = static_cast<double>(now - phaseStart) / 1000.0;
  const std::int64_t done = progress.measured > 0 ? progress.measured : progress.files;
  const auto rate = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(done) / seconds) : 0;
  QString line;
  if (progress.measured > 0) {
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
  started_.restart();
}

}  // namespace report
