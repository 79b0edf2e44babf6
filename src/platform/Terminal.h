#pragma once

#include <cstdio>

namespace platform {

// Whether `stream` is attached to a terminal (a console or an ssh session),
// as opposed to a file, a pipe or nothing. False for nullptr.
bool IsTerminal(std::FILE* stream);

}  // namespace platform
