#pragma once

#include <set>
#include <string>

namespace analysis {

// The mount points as a run began, from the mount table alone, so that a
// folder the run may not enter because it is another volume's mount point
// can be told apart: one that was already mounted is a drive of its own;
// one mounted over a folder of the tree mid-run hides what the run was
// about to count, and the user must hear of it.
class MountSnapshot {
 public:
  // Takes the mount table now, for a run whose root is the absolute host
  // folder `root` (a link in its path is resolved once, as the kernel names
  // mount points by their real path).
  explicit MountSnapshot(const std::string& root);

  // Whether `hostPath`, a folder at or below the root as the run spells it,
  // was no mount point when the snapshot was taken.
  bool MountedSince(const std::string& hostPath) const;

 private:
  std::string root_;
  std::string realRoot_;
  std::set<std::string> points_;
};

}  // namespace analysis
