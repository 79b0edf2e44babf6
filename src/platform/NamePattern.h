#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether the host name `hostName` matches the shell pattern `pattern`
// (*, ?, [...], backslash escapes), as the shell and `du --exclude` match a
// name: under the regional settings' character set, a leading dot not
// special.
bool NameMatches(const std::string& pattern, std::string_view hostName);

// Whether `pattern` matches the path `path` (the argument a walk began at,
// as it was given, and the names below it joined by '/') as
// `du --exclude` matches: the whole path, or any part of it that begins
// after a '/', with '*', '?' and [...] matching '/' too. So "doc0" and
// "doc0/*" match ".../doc0/x" below any folder, "T/doc0" matches when the
// argument was "T", and "T" matches the argument "T" itself.
bool PathMatches(const std::string& pattern, std::string_view path);

}  // namespace platform
