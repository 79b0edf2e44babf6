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

// How HostPathText sets a path apart from the words around it.
enum class PathQuoting {
  // As it is where that is safe and unambiguous (valid UTF-8, nothing that
  // moves the cursor or reorders text, no leading quote); in shell quoting
  // otherwise. For paths that stand alone: a list line, a report heading.
  kWhenNeeded,
  // Always in shell quoting, '/like this', as the coreutils name files in
  // their messages. For paths inside a sentence.
  kAlways,
};

// The one way a host path becomes text for people. A path that needs it is
// written in the shell's quoting, as the coreutils show names on a
// terminal: 'text' for runs of ordinary characters (a quote in them as
// '\''), and $'...' for the rest: \a \b \t \n \v \f \r by name, every
// other byte of a control character (C0, DEL, C1), a line or paragraph
// separator, an invisible format character (Unicode category Cf: the
// bidirectional controls, zero-width space and joiners, U+FEFF, ...), or a byte that is not part of valid
// UTF-8 as three octal digits ($'\033', $'\302\205', $'\377'). The
// result never holds a control character, and two different paths never
// give the same text; a shell reads a quoted result back as the path.
QString HostPathText(std::string_view hostPath, PathQuoting quoting = PathQuoting::kWhenNeeded);
// True for the characters that HostPathText escapes though they are valid
// UTF-8: controls, line and paragraph separators, and the format
// characters of Unicode category Cf (bidirectional controls, zero-width
// characters, U+FEFF, the soft hyphen, ...).
bool IsEscapedForDisplay(char32_t c);

// The program's arguments are bytes, parsed as text. ArgumentText keeps
// valid UTF-8 as its characters and turns every other byte b into the lone
// surrogate U+DC00 + b, which no valid UTF-8 yields; ArgumentBytes gives the
// exact bytes back, so that an argument naming a folder whose name is not
// UTF-8 still names it.
QString ArgumentText(std::string_view argument);
std::string ArgumentBytes(QStringView text);

}  // namespace platform
