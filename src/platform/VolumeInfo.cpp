#include "platform/VolumeInfo.h"

#include "platform/Errors.h"
#include "platform/HostNames.h"

#include <QString>

#include <cerrno>

#include <sys/statvfs.h>

namespace platform {

VolumeInfo QueryVolumeInfo(const std::string& folder) {
  struct statvfs fs {};
  int result;
  do {
    result = ::statvfs(folder.c_str(), &fs);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ThrowErrno(errno, HostPathText(folder), true);
  }
  VolumeInfo info;
  // The block counts are in f_frsize units; f_bsize is only the preferred
  // I/O size, which on some file systems is far larger than a block.
  info.blockSize = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  info.totalBlocks = fs.f_blocks;
  info.freeBlocks = fs.f_bfree;
  info.availableBlocks = fs.f_bavail;
  return info;
}

}  // namespace platform
