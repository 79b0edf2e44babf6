#include "platform/Medium.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {

namespace {

// The first character of a sysfs attribute file, or 0 when it cannot be read.
char FirstCharacterOf(const std::string& file) {
  std::ifstream in(file);
  char value = 0;
  in >> value;
  return value;
}

// The last part of the link `link` resolves to, or "" when it does not.
std::string LinkTargetName(const std::string& link) {
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved) == nullptr) return {};
  const std::string target(resolved);
  return target.substr(target.rfind('/') + 1);
}

// Paravirtual disks (virtio, Xen) cannot know what backs them, and their
// drivers leave the block layer's default in place, which is "rotational":
// the flag tells nothing there.
bool FlagIsDefault(const std::string& disk) {
  const std::string driver = LinkTargetName(disk + "/device/driver");
  return driver == "virtio_blk" || driver == "vbd";
}

}  // namespace

bool OnRotationalDisk(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0) return false;
  const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev));
  char resolved[PATH_MAX];
  if (::realpath(device.c_str(), resolved) == nullptr) return false;
  std::string disk(resolved);
  // A partition has no queue of its own; its disk is the folder above it.
  char value = FirstCharacterOf(disk + "/queue/rotational");
  if (value == 0) {
    disk += "/..";
    value = FirstCharacterOf(disk + "/queue/rotational");
  }
  return value == '1' && !FlagIsDefault(disk);
}

std::uint64_t ThreadProcessorTime() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace platform
