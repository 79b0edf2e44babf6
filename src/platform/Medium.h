#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Whether the absolute host folder `path` lies on a spinning disk, as the
// kernel's block layer tells it (queue/rotational of its device, or of the
// disk that holds its partition). False where nothing says so: network
// shares, memory and FUSE file systems, a path that cannot be asked, and
// paravirtual disks (virtio, Xen), whose flag is a default that tells
// nothing of the medium behind them.
bool OnRotationalDisk(const std::string& path);

// The processor time the calling thread has used so far, in nanoseconds
// (0 when it cannot be asked): what it spent working, against the time
// its requests took.
std::uint64_t ThreadProcessorTime();

}  // namespace platform
