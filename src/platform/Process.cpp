#include "platform/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include "platform/Errors.h"
#include "platform/HostNames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

[[noreturn]] void CannotStart(const std::string& program, int number, const QString& why) {
  throw RuntimeError(number, HostPathText(program) + QStringLiteral(" ") + why);
}

// The error number and German reason of a failed start, so that a program
// that may not be run is not reported as missing.
[[noreturn]] void CannotStart(const std::string& program, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      CannotStart(program, kFileNotFound, QStringLiteral("ist nicht vorhanden"));
    case EACCES:
    case EPERM:
      CannotStart(program, kPermissionDenied,
                  QStringLiteral("darf nicht ausgeführt werden (keine Ausführungsberechtigung)"));
    case ENOEXEC:
      CannotStart(program, kPathFileAccess, QStringLiteral("ist kein ausführbares Programm"));
    default:
      CannotStart(program, kPathFileAccess,
                  QStringLiteral("kann nicht gestartet werden (%1)")
                      .arg(QString::fromLocal8Bit(std::strerror(error))));
  }
}

// The inherited environment with `changes` applied, as "NAME=value" texts.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<QByteArray, QByteArray>>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& change : changes) {
      replaced = replaced || name == std::string_view(change.first.constData(),
                                                      std::size_t(change.first.size()));
    }
    if (!replaced) result.emplace_back(text);
  }
  for (const auto& [name, value] : changes) {
    result.push_back(name.toStdString() + '=' + value.toStdString());
  }
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool Readable(int fd, int timeoutMs) {
  pollfd watch{fd, POLLIN, 0};
  int result;
  do {
    result = ::poll(&watch, 1, timeoutMs);
  } while (result < 0 && errno == EINTR);
  return result > 0;
}

constexpr std::chrono::milliseconds kKillWait{1000};

// Called through syscall(): the C library's own declarations of Debian 12
// lack C linkage and do not link from C++.
int PidFdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidFdSignal(int pidFd, int signalNumber) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0));
}

// Spawn attributes for a program of its own: a new process group, no
// signal blocked, the usual ending signals at their default actions even
// where this process ignores them.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) {
      sigaddset(&defaults, signalNumber);
    }
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

ChildProgram ChildProgram::Start(
    const std::string& program, const QStringList& arguments,
    const std::vector<std::pair<QByteArray, QByteArray>>& environment) {
  // A folder passes exec's permission test with EACCES too; say what it is.
  struct stat st {};
  if (::stat(program.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    CannotStart(program, kPathFileAccess, QStringLiteral("ist ein Ordner, kein Programm"));
  }
  std::vector<std::string> argumentTexts{program};
  for (const QString& argument : arguments)
    argumentTexts.push_back(argument.toLocal8Bit().toStdString());
  std::vector<std::pair<QByteArray, QByteArray>> changes = environment;
  changes.emplace_back(QByteArray(kParentVariable), QByteArray::number(::getpid()));
  std::vector<std::string> environmentTexts = ChildEnvironment(changes);
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environmentTexts);

  // posix_spawn reports a failed exec itself, with its errno, so a program
  // that may not be run is told apart from a missing one.
  pid_t pid = 0;
  const SpawnAttributes attributes;
  const int error =
      ::posix_spawn(&pid, program.c_str(), nullptr, attributes.Get(), argv.data(), envp.data());
  if (error != 0) CannotStart(program, error);
  // Without a pidfd (kernels before 5.3) the child is still ours and is
  // watched with waitpid alone. A pidfd is opened close-on-exec.
  return ChildProgram(pid, PidFdOpen(pid));
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : pid_(other.pid_), pidFd_(other.pidFd_), ended_(other.ended_), ending_(other.ending_) {
  other.pid_ = 0;
  other.pidFd_ = -1;
  other.ended_ = true;
}

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
  if (this != &other) {
    End();
    Release();
    pid_ = other.pid_;
    pidFd_ = other.pidFd_;
    ended_ = other.ended_;
    ending_ = other.ending_;
    other.pid_ = 0;
    other.pidFd_ = -1;
    other.ended_ = true;
  }
  return *this;
}

ChildProgram::~ChildProgram() {
  End();
  Release();
}

void ChildProgram::Release() {
  if (pidFd_ >= 0) ::close(pidFd_);
  pidFd_ = -1;
}

bool ChildProgram::Reap() {
  if (ended_) return true;
  // Look first without reaping: while the ended program is a zombie its id
  // still names its process group, so the rest of the group can be ended
  // without hitting a process that took over the id.
  siginfo_t info{};
  int looked;
  do {
    looked = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (looked < 0 && errno == EINTR);
  if (looked == 0 && info.si_pid == 0) return false;
  if (looked == 0) ::kill(-static_cast<pid_t>(pid_), SIGKILL);

  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
  } while (result < 0 && errno == EINTR);
  ended_ = true;
  // ECHILD: someone set SIGCHLD to be ignored and the system reaped it.
  if (result > 0 && WIFEXITED(status)) {
    ending_ = {true, WEXITSTATUS(status)};
  } else if (result > 0 && WIFSIGNALED(status)) {
    ending_ = {false, WTERMSIG(status)};
  } else {
    ending_ = {};
  }
  Release();
  return true;
}

bool ChildProgram::Running() { return !Reap(); }

bool ChildProgram::WaitForEnd(std::chrono::milliseconds limit) {
  if (Reap()) return true;
  if (pidFd_ >= 0) {
    // The pidfd turns readable when the child ends.
    Readable(pidFd_, static_cast<int>(limit.count()));
    return Reap();
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Reap()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(2000);
  }
  return true;
}

void ChildProgram::Signal(int signalNumber) {
  // Not reaped yet, so the id still names this program and its group. The
  // program itself is signalled by its handle too, in case it left the
  // group.
  ::kill(-static_cast<pid_t>(pid_), signalNumber);
  if (pidFd_ < 0 || PidFdSignal(pidFd_, signalNumber) != 0) {
    ::kill(static_cast<pid_t>(pid_), signalNumber);
  }
}

void ChildProgram::End() {
  if (Reap()) return;
  Signal(SIGTERM);
  // Reaping kills what is left of the group.
  if (WaitForEnd(kTermGrace)) return;
  Signal(SIGKILL);
  WaitForEnd(kKillWait);
}

void EndWithParent() {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have gone before the request was made; then this
  // process has been handed to another and no signal will come.
  const char* parent = std::getenv(kParentVariable);
  if (parent != nullptr && parent[0] != '\0' && std::atoll(parent) != ::getppid()) {
    ::raise(SIGTERM);
  }
}

}  // namespace platform
