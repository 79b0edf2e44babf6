#include "platform/NamePattern.h"

#include <fnmatch.h>

namespace platform {

bool NameMatches(const std::string& pattern, std::string_view hostName) {
  // fnmatch wants a terminated name; names are short (NAME_MAX).
  const std::string name(hostName);
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

}  // namespace platform
