#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace platform {

// Host file names are bytes; Windows names are text. A host name maps to the
// text of its UTF-8, except that characters a Windows name cannot hold
// (\ / : * ? " < > | and the controls 1 to 31) become U+F000 plus their code,
// and each byte that is not part of valid UTF-8, or that belongs to a
// character in U+F000..U+F0FF or U+F700..U+F7FF, becomes U+F700 plus the
// byte. The mapping is a bijection: WinNameToHost(HostNameToWin(n)) == n for
// every host name n.
QString HostNameToWin(std::string_view hostName);
// The inverse of HostNameToWin; a Windows name without private-use
// characters maps to its UTF-8.
std::string WinNameToHost(QStringView winName);

// True for the characters that a Windows name cannot hold: the separators,
// the wildcards, ':', '"', '<', '>', '|' and the controls 1 to 31. Outside a
// name they stand for themselves only as separators or wildcards.
bool IsForbiddenInWinName(char32_t c);

}  // namespace platform
