#pragma once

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
};

// Whether a run with `options` uses a worker thread.
bool UsesWorker(const ScanOptions& options);

}  // namespace analysis
