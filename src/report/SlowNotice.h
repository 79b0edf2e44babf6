#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace report {

// For a step that waits on a volume that may never answer (a hung share, a
// FUSE file system whose process is stuck): while the object lives longer
// than `patience`, it writes `line` and a line break to `stream` once, from
// a thread of its own, so that the user learns why nothing happens and
// that Ctrl+C ends the program. Destroyed in time, it says nothing.
class SlowNotice {
 public:
  SlowNotice(std::FILE* stream, QString line, std::chrono::milliseconds patience);
  ~SlowNotice();
  SlowNotice(const SlowNotice&) = delete;
  SlowNotice& operator=(const SlowNotice&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace report
