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

// How often the calling thread has gone to sleep of its own accord so far
// (its voluntary context switches): a request that waits for a disk or a
// share adds one, a request answered from memory none.
std::uint64_t ThreadWaits();

}  // namespace platform
