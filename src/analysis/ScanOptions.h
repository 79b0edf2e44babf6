#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// The environment variable that sets how many threads a run uses: "1"
// keeps the whole run on the calling thread; N lets N - 1 worker threads
// list folders and query files ahead of it. Unset, the run chooses for the
// medium it reads (see PlanWorkers).
inline constexpr char kThreadsVariable[] = "CLUSTOMAT_THREADS";

// What a scan takes in beyond the window's defaults. The window's run uses
// the defaults; a program without a window may widen them.
struct ScanOptions {
  // Names beginning with "." are skipped with all below them unless set.
  bool includeDotNames = false;
  // Folders of other volumes (mount points, bind mounts) are not entered
  // unless set.
  bool crossVolumes = false;
  // 1: everything on the calling thread; N > 1: N - 1 workers list and
  // query ahead; 0: as kThreadsVariable says, or the medium. The results
  // are the same either way.
  int threads = 0;
  // Entries whose path matches any of these shell patterns are skipped
  // with all below them, as `du --exclude` does (platform::PathMatches):
  // the path is `argument` and the names below it joined by '/'.
  std::vector<std::string> excludedNames{};
  // The scan's root as the user named it, for excludedNames; empty: its
  // host path.
  std::string argument{};
};

// Whether a scan with `options` skips the entry `hostName` of the folder
// whose path (as excludedNames see it, see MatchPath) is `folderPath`: a
// dot-name unless they are included, or a path matching an excluded
// pattern. `scratch` is room for the entry's path, kept between calls.
bool SkipsEntry(const ScanOptions& options, std::string_view folderPath,
                std::string_view hostName, std::string& scratch);

// The path excludedNames see for the folder whose host path is
// `folderHostPath` in a scan of the root at `rootHostPath`: the root's
// part replaced by options.argument (du's path from its argument on).
std::string MatchPath(const ScanOptions& options, std::string_view rootHostPath,
                      std::string_view folderHostPath);

// The worker threads a scan starts, and how many of them work from the
// start; the others join when requests turn out to wait (FolderScheduler).
struct WorkerPlan {
  std::size_t workers = 0;
  std::size_t active = 0;
  bool operator==(const WorkerPlan&) const = default;
};

// The most workers a scan starts: enough requests in flight for a share
// that answers each after a millisecond, few enough descriptors (each
// worker keeps a chain of open folders) to stay far below the limit.
inline constexpr std::size_t kMostWorkers = 16;

// The processors available to the program, at least 1.
std::size_t AvailableProcessors();

// The plan for a scan of the absolute host folder `hostRoot` with
// `options`. A thread count set by `options` or kThreadsVariable is taken
// as it is (capped at kMostWorkers workers). Otherwise: a spinning disk gets
// two workers, since more requests in flight would only move its heads
// about; anything else starts with one worker per processor available to
// the program but one (the thread that commits lists as well), and up to
// kMostWorkers once requests wait.
WorkerPlan PlanWorkers(const ScanOptions& options, const std::string& hostRoot);

}  // namespace analysis
