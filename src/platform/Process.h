#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Set by ChildProgram::Start in the started program's environment: this
// process's id, so that the program can tell whether its parent has gone.
inline constexpr char kParentVariable[] = "CLUSTOMAT_PARENT";

// A program this process started and is responsible for: it is our child,
// so it can be watched, ended and reaped by its own handle (a pidfd), never
// by a process id that the system may already have handed to another.
class ChildProgram {
 public:
  // How a child ended, once it has.
  struct Ending {
    // True when it returned an exit code, false when a signal ended it.
    bool exited = false;
    // The exit code, or the number of the signal that ended it.
    int code = 0;
  };

  // A handle that stands for no program: never running.
  ChildProgram() = default;
  // Starts the program at the absolute host path `program` with `arguments`
  // as separate items, never through a shell, without a window and without
  // waiting for it, as the leader of a process group of its own, with no
  // signal blocked or ignored. It inherits this process's environment, with
  // each (name, value) of `environment` added or replacing the inherited
  // value, and kParentVariable set.
  // Throws RuntimeError with a German description of the reason: 53 when the
  // program is missing, 70 when it may not be run, 75 when it is a folder or
  // no program.
  static ChildProgram Start(const std::string& program, const QStringList& arguments,
                            const std::vector<std::pair<QByteArray, QByteArray>>& environment = {});

  ChildProgram(ChildProgram&& other) noexcept;
  ChildProgram& operator=(ChildProgram&& other) noexcept;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  // Ends the program when it still runs, as End() does.
  ~ChildProgram();

  // The process id, or 0 for a handle that stands for no program.
  std::int64_t Id() const { return pid_; }
  // True while the program runs. The first call that sees it ended kills
  // what is left of its process group (children it started), reaps it and
  // keeps its Ending.
  bool Running();
  // Waits up to `limit` for the program to end; true when it has ended.
  bool WaitForEnd(std::chrono::milliseconds limit);
  // Ends the program's whole process group when the program still runs:
  // SIGTERM first, so that it can clean up, SIGKILL after kTermGrace; then
  // reaps it. A program that the system cannot end within a second more
  // (stuck in the kernel) is given up on rather than waited for, so that the
  // caller never hangs.
  void End();
  // How long a program has after SIGTERM before End() kills it.
  static constexpr std::chrono::milliseconds kTermGrace{300};
  // How the program ended; meaningful once Running() has returned false.
  Ending HowEnded() const { return ending_; }

 private:
  ChildProgram(std::int64_t pid, int pidFd) : pid_(pid), pidFd_(pidFd), ended_(false) {}
  // Collects the ended child's status; false when it has not ended yet.
  bool Reap();
  // Sends `signalNumber` to the program's process group and to the program.
  void Signal(int signalNumber);
  void Release();

  std::int64_t pid_ = 0;
  int pidFd_ = -1;
  bool ended_ = true;
  Ending ending_;
};

// For a program started by ChildProgram: ends this process with SIGTERM
// when the thread that started it ends (a window killed outright), and at
// once when that parent has gone already (kParentVariable names another
// process than the parent now). Without the variable only the first holds.
void EndWithParent();

}  // namespace platform
