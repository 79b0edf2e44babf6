#pragma once

#include "ChildProcess.h"

#include <string>

// The conditions besides a warm cache that the benchmark measures under:
// caches dropped before each run, and a share that answers slowly.
namespace bench {

// Writes the page cache back and drops it, with the folder and inode
// caches. Returns false with the reason in `problem` where this process
// may not (it needs root).
bool DropCaches(std::string& problem);

// The tree in `source` mirrored at `mountPoint` by clustomat_slowshare,
// which delays every request by `delayUs` microseconds. Unmounted when the
// object ends.
class SlowShare {
 public:
  // Mounts the share and waits until it stands. Returns a share that is not
  // Running() when `program` is missing or the mount fails (no /dev/fuse, no
  // permission); Problem() says why.
  static SlowShare Mount(const std::string& program, const std::string& source,
                         const std::string& mountPoint, long delayUs);

  bool Running() const { return server_.Running(); }
  const std::string& Problem() const { return server_.Problem(); }

 private:
  BackgroundServer server_;
};

}  // namespace bench
