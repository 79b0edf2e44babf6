#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// The environment variable that sets how many threads a run uses: "1"
// keeps the whole run on the calling thread; any other value lets a worker
// thread list and query ahead of it. Unset, the worker runs wherever more
// than one processor is available to the program.
inline constexpr char kThreadsVariable[] = "CLUSTOMAT_THREADS";

// What a scan takes in beyond the window's defaults. The window's run uses
// the defaults; a program without a window may widen them.
struct ScanOptions {
  // Names beginning with "." are skipped with all below them unless set.
  bool includeDotNames = false;
  // Folders of other volumes (mount points, bind mounts) are not entered
  // unless set.
  bool crossVolumes = false;
  // 1: everything on the calling thread; 2: a worker thread lists and
  // queries ahead; 0: as kThreadsVariable says. The results are the same
  // either way.
  int threads = 0;
  // Names (the last part of a path) matching any of these shell patterns
  // are skipped with all below them, as `du --exclude` does.
  std::vector<std::string> excludedNames{};
};

// Whether a scan with `options` skips an entry named `hostName`: a dot-name
// unless they are included, or a name matching an excluded pattern.
bool SkipsName(const ScanOptions& options, std::string_view hostName);

// Whether a run with `options` uses a worker thread.
bool UsesWorker(const ScanOptions& options);

}  // namespace analysis
