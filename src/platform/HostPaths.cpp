/*
 * Asks the system, in bytes, where the process runs from, where its executable lies and what a
 * path resolves to. Each routine gives an empty result, or nothing with an errno, instead of
 * throwing.
 */
#include "platform/HostPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {

std::string CurrentFolder() {
  // getcwd(nullptr, 0) sizes its buffer itself, so a folder deeper than
  // PATH_MAX is told as well.
  const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  return folder ? std::string(folder.get()) : std::string();
}

std::string ExecutableFolder() {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    // readlink writes no terminator and cuts a long target without warning, so a result that fills
    // the buffer may be cut: the buffer is doubled and the link read again.
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  const std::size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : target.substr(0, slash);
}

std::optional<ResolvedPath> ResolvePath(const std::string& path, int& error) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    error = errno;
    return std::nullopt;
  }
  struct stat st {};
  // The resolved path holds no links, so stat here tells the type of what `path` finally names.
  if (::stat(resolved.get(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  return ResolvedPath{resolved.get(), S_ISDIR(st.st_mode)};
}

}  // namespace platform
