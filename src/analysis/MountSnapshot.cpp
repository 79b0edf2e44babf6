/*
 * Takes the mount points at construction and tells whether a folder was not one of them, first
 * respelling the run's root as its resolved path.
 */
#include "analysis/MountSnapshot.h"

#include "platform/HostPaths.h"
#include "platform/MountTable.h"

#include <optional>

namespace analysis {

MountSnapshot::MountSnapshot(const std::string& root) : root_(root) {
  int error = 0;
  if (const std::optional<platform::ResolvedPath> real = platform::ResolvePath(root, error)) {
    realRoot_ = real->path;
  }
  for (const platform::MountEntry& entry : platform::MountEntries()) points_.insert(entry.root);
}

bool MountSnapshot::MountedSince(const std::string& hostPath) const {
  std::string real = hostPath;
  // When the root could not be resolved, the path is looked up as spelled.
  if (!realRoot_.empty() && hostPath.starts_with(root_)) {
    real = realRoot_ + hostPath.substr(root_.size());
  }
  return !points_.contains(real);
}

}  // namespace analysis
