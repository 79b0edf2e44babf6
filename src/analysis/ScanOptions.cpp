/*
 * Chooses the scan's worker plan, decides which entries the scan skips, and builds a folder's
 * match path with the run's argument in place of the root. The plan comes from the options' thread
 * count, else from the environment variable kThreadsVariable, else from whether the root lies on a
 * rotational disk.
 */
#include "analysis/ScanOptions.h"

#include "platform/NamePattern.h"
#include "platform/Medium.h"

#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace analysis {

namespace {

constexpr std::size_t kRotationalWorkers = 2;

WorkerPlan Fixed(long threads) {
  // A thread count includes the owner: 1 gives 0 workers, 4 gives 3, and anything above
  // kMostWorkers + 1 is capped.
  const auto workers = static_cast<std::size_t>(std::clamp<long>(threads - 1, 0, kMostWorkers));
  return {workers, workers};
}

}  // namespace

WorkerPlan PlanWorkers(const ScanOptions& options, const std::string& hostRoot) {
  if (options.threads > 0) return Fixed(options.threads);
  if (const char* value = std::getenv(kThreadsVariable); value != nullptr && *value != '\0') {
    char* end = nullptr;
    const long threads = std::strtol(value, &end, 10);
    // The whole value must be a positive decimal number; "4x" or "0" fall through to the disk
    // check.
    if (*end == '\0' && threads > 0) return Fixed(threads);
  }
  if (platform::OnRotationalDisk(hostRoot)) return {kRotationalWorkers, kRotationalWorkers};
  // The owner lists too, so one worker fewer than processors keeps each busy.
  return {kMostWorkers, AvailableProcessors() - 1};
}

std::size_t AvailableProcessors() {
  // The result is never below 1, so the subtraction in PlanWorkers cannot wrap around.
  return static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
}

bool SkipsEntry(const ScanOptions& options, std::string_view folderPath,
                std::string_view hostName, std::string& scratch) {
  // Dot names are ruled out before any pattern is tried; `hostName` must not be empty here.
  if (hostName.front() == '.' && !options.includeDotNames) return true;
  if (options.excludedNames.empty()) return false;
  // Patterns are matched against the folder path and the name joined by one slash, built in the
  // caller's `scratch` so its memory is reused.
  scratch.assign(folderPath);
  if (!scratch.empty() && scratch.back() != '/') scratch.push_back('/');
  scratch.append(hostName);
  for (const std::string& pattern : options.excludedNames) {
    if (platform::PathMatches(pattern, scratch)) return true;
  }
  return false;
}

std::string MatchPath(const ScanOptions& options, std::string_view rootHostPath,
                      std::string_view folderHostPath) {
  // The folder's part below the root follows the argument, or the root when no argument was given:
  // root "/data", folder "/data/a/b" and argument "x" give "x/a/b".
  std::string path = options.argument.empty() ? std::string(rootHostPath) : options.argument;
  std::string_view below = folderHostPath.substr(std::min(rootHostPath.size(), folderHostPath.size()));
  while (!below.empty() && below.front() == '/') below.remove_prefix(1);
  if (below.empty()) return path;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(below);
  return path;
}

}  // namespace analysis
