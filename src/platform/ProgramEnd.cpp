#include "platform/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

std::function<void(int)>& Handler() {
  static std::function<void(int)> handler;
  return handler;
}

}  // namespace

void EndProgram(int exitCode) {
  if (const auto& handler = Handler()) handler(exitCode);
  // At once means at once: no event loop, no destructors of live windows.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

ScopedProgramEndHandler::ScopedProgramEndHandler(std::function<void(int)> handler)
    : previous_(std::exchange(Handler(), std::move(handler))) {}

ScopedProgramEndHandler::~ScopedProgramEndHandler() { Handler() = std::move(previous_); }

}  // namespace platform
