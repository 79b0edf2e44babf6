#pragma once

#include <optional>
#include <string>

// Where the program is and what a path names, asked of the system as bytes:
// a folder whose name is not UTF-8 must still be found by its exact name.
// Turning such a path into text is HostPathText's job (HostNames.h).
namespace platform {

// The current folder as the system spells it; empty when it cannot be told
// (it was removed, or lies outside the process's root).
std::string CurrentFolder();

// The folder that holds the running program's executable file, links
// resolved, without a trailing slash unless it is "/"; empty when the
// system does not tell.
std::string ExecutableFolder();

// `path` made absolute (relative to the current folder) with every link
// and "." and ".." resolved, and whether it is a folder. Nothing, with
// `error` set to the errno value, when a part of it is missing or refuses
// the lookup.
struct ResolvedPath {
  std::string path;
  bool folder = false;
};
std::optional<ResolvedPath> ResolvePath(const std::string& path, int& error);

}  // namespace platform
