/*
 * Sets up the benchmark's harsher conditions: DropCaches writes pending data back, then writes 3
 * to the kernel's drop_caches file, and SlowShare::Mount starts the share program as a background
 * server and waits up to ten seconds for its announcement.
 */
#include "Conditions.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace bench {

bool DropCaches(std::string& problem) {
  ::sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  if (!out) {
    problem = std::string("dropping the caches needs root: ") + std::strerror(errno);
    return false;
  }
  out << "3\n";
  out.flush();
  if (!out) {
    problem = "the kernel refused to drop its caches";
    return false;
  }
  return true;
}

SlowShare SlowShare::Mount(const std::string& program, const std::string& source,
                           const std::string& mountPoint, long delayUs) {
  ::mkdir(mountPoint.c_str(), 0755);
  SlowShare share;
  share.server_ = BackgroundServer::Start(program, {source, mountPoint, std::to_string(delayUs)},
                                          {}, 10000);
  return share;
}

}  // namespace bench
