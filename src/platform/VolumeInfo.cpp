#include "platform/VolumeInfo.h"

#include "platform/Errors.h"
#include "platform/HostNames.h"

#include <QString>

#include <cerrno>

#include <sys/statvfs.h>

namespace platform {

namespace {

template <typename Query>
VolumeInfo Ask(Query&& query, const std::string& name) {
  struct statvfs fs {};
  int result;
  do {
    result = query(fs);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ThrowErrno(errno, HostPathText(name), true);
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

}  // namespace

VolumeInfo QueryVolumeInfo(const std::string& folder) {
  return Ask([&](struct statvfs& fs) { return ::statvfs(folder.c_str(), &fs); }, folder);
}

VolumeInfo QueryVolumeInfo(int folder, const std::string& name) {
  return Ask([&](struct statvfs& fs) { return ::fstatvfs(folder, &fs); }, name);
}

}  // namespace platform
