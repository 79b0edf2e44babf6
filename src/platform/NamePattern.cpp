/*
 * Wraps fnmatch, with no flags, to match one name, or a path either whole or from just after any
 * '/'.
 */
#include "platform/NamePattern.h"

#include <fnmatch.h>

namespace platform {

bool NameMatches(const std::string& pattern, std::string_view hostName) {
  // fnmatch wants a terminated name; names are short (NAME_MAX).
  const std::string name(hostName);
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool PathMatches(const std::string& pattern, std::string_view path) {
  const std::string whole(path);
  if (::fnmatch(pattern.c_str(), whole.c_str(), 0) == 0) return true;
  // Each suffix after a '/' is tried, so "a//b" tries only "b", and a trailing '/' adds no empty
  // suffix.
  for (std::size_t at = 0; at + 1 < whole.size(); ++at) {
    if (whole[at] == '/' && whole[at + 1] != '/' &&
        ::fnmatch(pattern.c_str(), whole.c_str() + at + 1, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
