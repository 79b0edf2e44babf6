/*
 * Tells whether a stdio stream's descriptor is a terminal; a null stream, or one without a
 * descriptor, is not.
 */
#include "platform/Terminal.h"

#include <stdio.h>
#include <unistd.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
  if (stream == nullptr) return false;
  const int fd = ::fileno(stream);
  return fd >= 0 && ::isatty(fd) == 1;
}

}  // namespace platform
