/*
 * Prints a one-time notice from a worker thread if the object outlives its patience. The
 * destructor sets done_ under the mutex and wakes the thread, then joins it.
 */
#include "report/SlowNotice.h"

#include <QByteArray>

#include <utility>

namespace report {

SlowNotice::SlowNotice(std::FILE* stream, QString line, std::chrono::milliseconds patience)
    : thread_([this, stream, text = std::move(line), patience] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate returns true as soon as done_ is set, so the destructor stops the wait
        // early and nothing is written.
        if (finished_.wait_for(lock, patience, [this] { return done_; })) return;
        const QByteArray bytes = (text + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
        std::fflush(stream);
      }) {}

SlowNotice::~SlowNotice() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  finished_.notify_one();
  thread_.join();
}

}  // namespace report
