#include "analysis/ScanOptions.h"

#include "platform/NamePattern.h"

#include <QThread>

#include <cstdlib>
#include <cstring>

namespace analysis {

bool UsesWorker(const ScanOptions& options) {
  if (options.threads != 0) return options.threads > 1;
  const char* value = std::getenv(kThreadsVariable);
  if (value != nullptr) return std::strcmp(value, "1") != 0;
  // With a single processor the worker would only take turns with the
  // calling thread.
  return QThread::idealThreadCount() > 1;
}

bool SkipsName(const ScanOptions& options, std::string_view hostName) {
  if (hostName.front() == '.' && !options.includeDotNames) return true;
  for (const std::string& pattern : options.excludedNames) {
    if (platform::NameMatches(pattern, hostName)) return true;
  }
  return false;
}

}  // namespace analysis
