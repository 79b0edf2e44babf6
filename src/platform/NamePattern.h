#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether the host name `hostName` matches the shell pattern `pattern`
// (*, ?, [...], backslash escapes), as the shell and `du --exclude` match a
// name: under the regional settings' character set, a leading dot not
// special.
bool NameMatches(const std::string& pattern, std::string_view hostName);

}  // namespace platform
