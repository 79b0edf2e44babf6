/*
 * Starts external programs for the benchmark and collects their output and resource figures
 * without the parent doing work while they run. RunChild spawns a program, optionally through a
 * launcher that writes its own measurements to descriptor 3. stdout, stderr and that report go
 * into anonymous memory files, which are read back only after wait4 returns.
 * BackgroundServer::Start spawns a server in its own process group and waits, up to a timeout, for
 * the first line it writes on descriptor 3 through a pipe. Stop, also run by the destructor and
 * move assignment, signals the whole group and reaps it. Descriptor closes what it owns, and
 * IsExecutable checks a program's name directly or along PATH.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

// The current environment is copied from here for every child.
extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed on destruction.
class Descriptor {
 public:
  // -1 means nothing is held; Reset can be called any number of times.
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Entries named in `remove` or in `set` are dropped, then every `set` pair is appended. For
// example, PATH=/bin with set {PATH, /x} leaves only PATH=/x, at the end.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  // The '=' right after the name keeps PATH from matching an entry such as PATHX=1.
  auto named = [](const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
  };
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry(*variable);
    bool keep = true;
    for (const std::string& name : changes.remove) keep = keep && !named(entry, name);
    for (const auto& [name, value] : changes.set) keep = keep && !named(entry, name);
    if (keep) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes.set) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into `texts`, which must outlive them and stay unmodified. The trailing null
// ends the exec arrays.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadAll(int fd) {
  std::string text;
  // The child's writes moved the shared file offset, so reading starts from 0 again. A failed seek
  // gives empty text.
  if (::lseek(fd, 0, SEEK_SET) != 0) return text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Spawns with stdin from /dev/null and the given descriptors as stdout,
// stderr and (when not negative) descriptor 3. Returns the pid, or -1 with
// the reason in `problem`.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const EnvironmentChanges& changes, int out, int err, int third, bool ownGroup,
            std::string& problem) {
  // The program's own name becomes argv[0].
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = ChangedEnvironment(changes);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envpPointers = Pointers(envp);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads stdin gets end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  // The originals are close-on-exec, but dup2 clears that flag on the copies, so exactly
  // descriptors 1, 2 and 3 reach the child.
  if (third >= 0) posix_spawn_file_actions_adddup2(&actions, third, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    // Process group 0 makes the child leader of a new group whose id is its pid, which Stop's
    // kill(-pid) relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  // posix_spawnp searches PATH for a name without a slash. It returns the error number instead of
  // setting errno.
  const int failure = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes,
                                     argvPointers.data(), envpPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    problem = "cannot start " + program + ": " + std::strerror(failure);
    return -1;
  }
  return pid;
}

// Fills `result` from the launcher's line on descriptor 3; false when
// there is none.
bool TakeLaunchReport(const std::string& line, ChildResult& result) {
  long long wallUs = 0;
  long long maxrssKib = 0;
  long long cpuUs = 0;
  int status = 0;
  if (std::sscanf(line.c_str(), "wall_us=%lld maxrss_kib=%lld cpu_us=%lld status=%d", &wallUs,
                  &maxrssKib, &cpuUs, &status) != 4) {
    return false;
  }
  // The launcher's figures replace the parent's own measurements. wall_us=1500 becomes 1.5 ms.
  result.wallMs = static_cast<double>(wallUs) / 1000.0;
  result.cpuMs = static_cast<double>(cpuUs) / 1000.0;
  result.peakKib = maxrssKib;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  if (WIFSIGNALED(status)) {
    result.errors += "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  }
  return true;
}

// For example, 2 s and 500 us give 2000.5 ms.
double Milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const EnvironmentChanges& changes, const std::string& launcher) {
  ChildResult result;
  // Anonymous files instead of pipes: nothing has to be read while the
  // child runs, so the parent stays idle and out of the measurement.
  const Descriptor out(::memfd_create("bench-stdout", MFD_CLOEXEC));
  const Descriptor err(::memfd_create("bench-stderr", MFD_CLOEXEC));
  const Descriptor report(::memfd_create("bench-launch", MFD_CLOEXEC));
  if (out.Get() < 0 || err.Get() < 0 || report.Get() < 0) {
    result.errors = std::string("memfd_create: ") + std::strerror(errno);
    return result;
  }
  std::vector<std::string> launched;
  // Through a launcher, the launcher gets the program followed by its arguments.
  if (!launcher.empty()) launched.push_back(program);
  launched.insert(launched.end(), arguments.begin(), arguments.end());
  const std::string& started = launcher.empty() ? program : launcher;

  // The clock starts before spawning, so the wall time includes the spawn itself.
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(started, launched, changes, out.Get(), err.Get(),
                          launcher.empty() ? -1 : report.Get(), false, result.errors);
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  // The loop retries only on interruption. wait4 also returns this child's resource use.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  result.cpuMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  // On Linux, ru_maxrss is in kilobytes.
  result.peakKib = usage.ru_maxrss;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  // The output is read only after exit, so it is never read while the child runs.
  result.output = ReadAll(out.Get());
  result.errors = ReadAll(err.Get());
  if (WIFSIGNALED(status)) {
    result.errors += "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  }
  // A launcher that wrote no valid line makes the run count as not exited.
  if (!launcher.empty() && !TakeLaunchReport(ReadAll(report.Get()), result)) {
    result.exited = false;
    result.errors += launcher + " reported nothing\n";
  }
  return result;
}

BackgroundServer BackgroundServer::Start(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const EnvironmentChanges& changes, int timeoutMs) {
  BackgroundServer server;
  // Services a server starts may detach from it; as their subreaper the
  // benchmark can still reap them when it stops the server.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    server.problem_ = std::string("pipe: ") + std::strerror(errno);
    return server;
  }
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  // The server's stdout and stderr are discarded.
  const Descriptor quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  server.pid_ = Spawn(program, arguments, changes, quiet.Get(), quiet.Get(), writing.Get(), true,
                      server.problem_);
  // The parent's write end must be closed, or read would never see end of file when the server
  // exits.
  writing.Reset();
  if (server.pid_ < 0) return server;

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  // Reads are appended until a newline arrives, and each poll waits only for the time left before
  // the deadline.
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd wait{reading.Get(), POLLIN, 0};
    // poll returns 0 on timeout and a negative value on failure; both end the wait.
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
      server.problem_ = program + " announced nothing within " + std::to_string(timeoutMs) + " ms";
      break;
    }
    char buffer[256];
    const ssize_t got = ::read(reading.Get(), buffer, sizeof buffer);
    if (got <= 0) {
      server.problem_ = program + " ended before it was ready";
      break;
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  if (!server.problem_.empty()) {
    server.Stop();
    return server;
  }
  // Only the first line is kept, without its newline; anything read after it is dropped.
  server.announcement_ = line.substr(0, line.find('\n'));
  return server;
}

BackgroundServer::~BackgroundServer() { Stop(); }

// The moved-from object gets pid -1, so its destructor stops nothing.
BackgroundServer::BackgroundServer(BackgroundServer&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      announcement_(std::move(other.announcement_)),
      problem_(std::move(other.problem_)) {}

BackgroundServer& BackgroundServer::operator=(BackgroundServer&& other) noexcept {
  if (this != &other) {
    // This object's own server is stopped first so it is not left running unowned.
    Stop();
    pid_ = std::exchange(other.pid_, -1);
    announcement_ = std::move(other.announcement_);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

void BackgroundServer::Stop() {
  if (pid_ <= 0) return;
  // The whole group: a bus also ends the services it started for us.
  ::kill(-pid_, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    // waitpid(-pid) reaps any member of the group, including detached services reparented here as
    // subreaper. It returns 0 while members still run.
    const pid_t reaped = ::waitpid(-pid_, nullptr, WNOHANG);
    if (reaped < 0 && errno != EINTR) break;  // none of the group is left
    if (reaped == 0) {
      // After two seconds, SIGKILL is sent on every pass, and the group is polled every 10 ms.
      if (Clock::now() > deadline) ::kill(-pid_, SIGKILL);
      ::usleep(10000);
    }
  }
  pid_ = -1;
}

bool IsExecutable(const std::string& program) {
  // A name with a slash is checked as given, relative to the working directory.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  // An unset PATH means nothing is searched, so the result is false.
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // Empty PATH entries are skipped rather than taken as the working directory.
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace bench
