#pragma once

#include <string>

namespace testsupport {

// Waits until the clock the kernel stamps new files with has moved past
// the birth time of `path` (its change time where the file system keeps no
// birth), so that a run starting from now on finds `path` born before it.
// Returns false when `path` cannot be examined or the clock has not moved
// on within ten seconds.
bool WaitTillFileClockPasses(const std::string& path);

}  // namespace testsupport
