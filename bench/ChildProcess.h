#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Whole child processes for the benchmark: each contender runs as a program
// of its own, timed from its start to its end, with the kernel's record of
// its peak memory.
namespace bench {

// Changes to the benchmark's own environment for one child: variables to
// set (name, value) and names to remove.
struct EnvironmentChanges {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> remove;
};

// What one finished child left behind.
struct ChildResult {
  // False when the program could not be started or was ended by a signal.
  bool exited = false;
  int exitCode = -1;
  // From just before the start to the moment the child was reaped.
  double wallMs = 0;
  // User plus system time of the child and the children it waited for.
  double cpuMs = 0;
  // ru_maxrss of the child, in KiB.
  std::int64_t peakKib = 0;
  std::string output;
  std::string errors;
};

// Starts `program` (a path, or a name looked up in PATH) with `arguments`,
// standard input from /dev/null and both outputs captured, waits for it and
// returns its result. With a `launcher` (clustomat_launch) the program is
// started through it, so that its peak memory is its own and not at least
// the caller's (which a program started straight from a large process
// inherits); timing and memory are then the launcher's report on it.
// Never throws for a failing child: a start failure comes back with
// `exited` false and the reason in `errors`.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const EnvironmentChanges& changes = {}, const std::string& launcher = {});

// A server that runs beside the contenders, such as a display or a message
// bus. Stopped (SIGTERM to its process group, then reaped) on destruction.
class BackgroundServer {
 public:
  // Starts `program` in a process group of its own, handing it the write end
  // of a pipe as descriptor 3, and reads the first line it writes there
  // (servers announce their address or display number that way). Waits at
  // most `timeoutMs`. Returns a server that is not Running() when the
  // program is missing, ends, or announces nothing in time; Problem() says
  // why.
  static BackgroundServer Start(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const EnvironmentChanges& changes, int timeoutMs);

  BackgroundServer() = default;
  ~BackgroundServer();
  BackgroundServer(BackgroundServer&& other) noexcept;
  BackgroundServer& operator=(BackgroundServer&& other) noexcept;
  BackgroundServer(const BackgroundServer&) = delete;
  BackgroundServer& operator=(const BackgroundServer&) = delete;

  bool Running() const { return pid_ > 0; }
  // The line the server announced, without its line break.
  const std::string& Announcement() const { return announcement_; }
  const std::string& Problem() const { return problem_; }

 private:
  void Stop();

  int pid_ = -1;
  std::string announcement_;
  std::string problem_;
};

// Whether `program` names an executable file, directly or through PATH.
bool IsExecutable(const std::string& program);

}  // namespace bench
