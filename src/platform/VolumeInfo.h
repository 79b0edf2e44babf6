#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The size figures of the volume that holds a folder, counted in the
// volume's fundamental blocks.
struct VolumeInfo {
  // The fundamental block size in bytes, the unit of the three counts: the
  // file system's allocation unit, not its preferred transfer size.
  std::uint64_t blockSize = 0;
  std::uint64_t totalBlocks = 0;
  // Free blocks, including those only the superuser may take.
  std::uint64_t freeBlocks = 0;
  // Free blocks an ordinary user may take.
  std::uint64_t availableBlocks = 0;
};

// Asks the file system about the volume of the absolute host folder
// `folder`. The block size is statvfs's f_frsize, or f_bsize on the systems
// that leave f_frsize 0. Throws RuntimeError as ThrowErrno maps the failure
// (76 for a missing folder, 75 for a refusal), naming the folder.
VolumeInfo QueryVolumeInfo(const std::string& folder);

// The same for the volume of the open folder `folder`, whose host path
// `name` the errors name.
VolumeInfo QueryVolumeInfo(int folder, const std::string& name);

}  // namespace platform
