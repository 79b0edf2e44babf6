#pragma once

#include "platform/Errors.h"

#include <utility>

namespace testsupport {

// The number of the run-time error that `action` throws, or 0 when it
// returns normally (no run-time error has the number 0).
template <typename Action>
int ErrorOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const platform::RuntimeError& error) {
    return error.Number();
  }
  return 0;
}

}  // namespace testsupport
