// Starts one program and reports what it cost, for the benchmark.
//
//   clustomat_launch PROGRAM [ARGUMENT...]
//
// The kernel gives a new program the peak memory of the memory image it
// replaces, so a child started straight from the benchmark, a large
// process, would report at least the benchmark's own peak. Started from
// this small program instead, its peak is its own. Standard input and
// outputs pass through; on descriptor 3 goes one line
// "wall_us=W maxrss_kib=M cpu_us=C status=S": wall time from just before
// the start to the reaping, ru_maxrss, user plus system time, and the
// wait status. Exits 0 when it could report, 127 when it could not start
// the program.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

long long Microseconds(const timeval& time) {
  return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: clustomat_launch PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The report channel is ours, not the program's.
  posix_spawn_file_actions_addclose(&actions, 3);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failure = ::posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[1], std::strerror(failure));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  FILE* report = ::fdopen(3, "w");
  if (report == nullptr) return 1;
  std::fprintf(report, "wall_us=%lld maxrss_kib=%ld cpu_us=%lld status=%d\n",
               static_cast<long long>(wall.count()), usage.ru_maxrss,
               Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime), status);
  return std::fclose(report) == 0 ? 0 : 1;
}
