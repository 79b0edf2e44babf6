#pragma once

#include <functional>

namespace platform {

// Thrown by a test's end handler to unwind instead of ending the process.
// Deliberately not a std::exception, so that no error handler swallows it.
class ProgramEnded {
 public:
  explicit ProgramEnded(int exitCode) : exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Ends the program at once: its windows close and no further handler runs.
// With an end handler installed, calls it instead; if the handler returns,
// the process ends all the same.
[[noreturn]] void EndProgram(int exitCode);

// While alive, EndProgram calls `handler` (usually one that throws
// ProgramEnded) instead of ending the process.
class ScopedProgramEndHandler {
 public:
  explicit ScopedProgramEndHandler(std::function<void(int exitCode)> handler);
  ~ScopedProgramEndHandler();
  ScopedProgramEndHandler(const ScopedProgramEndHandler&) = delete;
  ScopedProgramEndHandler& operator=(const ScopedProgramEndHandler&) = delete;

 private:
  std::function<void(int)> previous_;
};

}  // namespace platform
