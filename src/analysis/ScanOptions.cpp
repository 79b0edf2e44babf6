#include "analysis/ScanOptions.h"

#include <cstdlib>
#include <cstring>

namespace analysis {

bool UsesWorker(const ScanOptions& options) {
  if (options.threads != 0) return options.threads > 1;
  const char* value = std::getenv(kThreadsVariable);
  return value == nullptr || std::strcmp(value, "1") != 0;
}

}  // namespace analysis
