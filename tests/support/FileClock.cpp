/*
 * Polls until the clock that stamps new files has passed the birth time of a file, or its change
 * time where no birth time is kept. It reads the times with statx, then compares FileClockNow
 * against them every millisecond, for at most ten seconds.
 */
#include "support/FileClock.h"

#include "platform/SafeFile.h"

#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>

namespace testsupport {

bool WaitTillFileClockPasses(const std::string& path) {
  // With AT_SYMLINK_NOFOLLOW, a link's own times are read, not those of its target.
  struct statx stx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
              &stx) != 0) {
    return false;
  }
  // The birth time is used only when the file system filled it in, as the returned mask shows.
  const statx_timestamp& born = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime : stx.stx_ctime;
  const auto passed = [&born] {
    const platform::FileTime now = platform::FileClockNow();
    // The test is strictly greater, so equal stamps still count as not passed.
    return now.seconds > born.tv_sec ||
           (now.seconds == born.tv_sec && now.nanoseconds > std::int32_t(born.tv_nsec));
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!passed()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(1);
  }
  return true;
}

}  // namespace testsupport
