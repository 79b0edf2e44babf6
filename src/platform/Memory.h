#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back every whole page within [start, start + bytes)
// for writing now, in one call, rather than one fault at a time as the
// pages are first written: cheaper for a block that is about to be filled
// from end to end. The pages count as used memory from then on. Does
// nothing where the system cannot (kernels before 5.14) or declines; the
// block works the same either way.
void BackForWriting(void* start, std::size_t bytes);

}  // namespace platform
