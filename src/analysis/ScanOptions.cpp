#include "analysis/ScanOptions.h"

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

}  // namespace analysis
