/*
 * Converts host file names, which are bytes, to and from the Windows-style text the program works
 * with, turns host paths into shell-quoted text for people, and carries command-line bytes through
 * text and back. All three walk the bytes with DecodeUtf8, which accepts only shortest-form scalar
 * values, and rebuild bytes with AppendUtf8. Whatever DecodeUtf8 rejects is kept byte by byte in a
 * private-use or lone-surrogate character, so that each reverse function can give the exact bytes
 * back.
 */
#include "platform/HostNames.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace platform {

bool IsForbiddenInWinName(char32_t c) {
  switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
      return true;
    default:
      // Besides the listed characters, only the controls 1 to 31 count; NUL (0) and DEL (127) do
      // not.
      return c >= 1 && c <= 31;
  }
}

namespace {

constexpr char16_t kNameEscapeBase = 0xF000;
constexpr char16_t kByteEscapeBase = 0xF700;

// Characters whose UTF-8 falls in these ranges are written byte by byte, so that a real U+F03A in
// a host name is not read back as an escaped ':'.
bool IsEscapeRange(char32_t c) {
  return (c >= 0xF000 && c <= 0xF0FF) || (c >= 0xF700 && c <= 0xF7FF);
}

// Decodes one UTF-8 character at `pos`. Returns its length, or 0 when the
// bytes there are no valid, shortest-form encoding of a scalar value.
std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  // 0xC0 and 0xC1 can only start an overlong two-byte form, so they are refused here; overlong
  // three- and four-byte forms fail the `minimum` test below.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string counts as invalid, so the callers escape its lead
  // byte alone.
  if (pos + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // Example: E2 82 AC gives 2, then 0x82, then 0x20AC, which is above the 0x800 minimum, so 3 is
  // returned. UTF-16 surrogates and values past U+10FFFF are refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

// Writes the shortest UTF-8 form of `c`; callers replace lone surrogates with U+FFFD before
// calling.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

QString HostNameToWin(std::string_view hostName) {
  // Pure ASCII without forbidden characters is its own UTF-8 and needs no escape, so the Latin-1
  // conversion gives the same text with less work.
  const bool plain = std::all_of(hostName.begin(), hostName.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !IsForbiddenInWinName(b);
  });
  if (plain) return QString::fromLatin1(hostName.data(), qsizetype(hostName.size()));

  QString win;
  win.reserve(qsizetype(hostName.size()));
  std::size_t pos = 0;
  while (pos < hostName.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(hostName, pos, c);
    // A rejected byte, or each byte of a character in the escape ranges, becomes U+F700 plus the
    // byte: a lone 0xFF gives U+F7FF. Such bytes are always 0x80 or more, since every byte below
    // that decodes by itself.
    if (length == 0 || IsEscapeRange(c)) {
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < count; ++i) {
        win += QChar(char16_t(kByteEscapeBase + static_cast<unsigned char>(hostName[pos + i])));
      }
      pos += count;
      continue;
    }
    // ':' (0x3A) becomes U+F03A; characters beyond U+FFFF take a surrogate pair.
    if (IsForbiddenInWinName(c)) {
      win += QChar(char16_t(kNameEscapeBase + c));
    } else if (c >= 0x10000) {
      win += QChar(QChar::highSurrogate(c));
      win += QChar(QChar::lowSurrogate(c));
    } else {
      win += QChar(char16_t(c));
    }
    pos += length;
  }
  return win;
}

std::string WinNameToHost(QStringView winName) {
  std::string host;
  host.reserve(std::size_t(winName.size()));
  for (qsizetype i = 0; i < winName.size(); ++i) {
    // Name escapes hold only forbidden characters, and byte escapes only bytes 0x80 to 0xFF,
    // because that is all HostNameToWin writes: U+F03A gives ':' back and U+F7FF gives byte 0xFF.
    const char16_t u = winName[i].unicode();
    // Only what HostNameToWin produces is decoded; any other private-use
    // character is an ordinary character of the name.
    if (u >= kNameEscapeBase && u <= kNameEscapeBase + 0x7F &&
        IsForbiddenInWinName(u - kNameEscapeBase)) {
      host += static_cast<char>(u - kNameEscapeBase);
    } else if (u >= kByteEscapeBase + 0x80 && u <= kByteEscapeBase + 0xFF) {
      host += static_cast<char>(u - kByteEscapeBase);
    } else if (QChar::isHighSurrogate(u) && i + 1 < winName.size() &&
               QChar::isLowSurrogate(winName[i + 1].unicode())) {
      AppendUtf8(host, QChar::surrogateToUcs4(u, winName[i + 1].unicode()));
      ++i;
    } else if (QChar::isSurrogate(u)) {
      // A lone surrogate has no UTF-8 form, so it becomes U+FFFD; HostNameToWin never writes one.
      AppendUtf8(host, 0xFFFD);
    } else {
      AppendUtf8(host, u);
    }
  }
  return host;
}

// Characters that are not shown as themselves: they move the cursor, break
// the line, reorder the text around them or are not seen at all (the
// invisible format characters, zero-width space and byte order mark among
// them), and so could hide a name's true spelling or forge text after it.
bool IsEscapedForDisplay(char32_t c) {
  // C0 controls, DEL and the C1 controls are tested by range, the line and paragraph separators by
  // code, and the rest by Qt's Unicode category.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         QChar::category(c) == QChar::Other_Format;
}

namespace {

// Seven controls get their letter. Every other byte is written as a backslash and three octal
// digits, 0x1B giving \033 (0, 3, 3); the first digit is at most 3.
void AppendByteEscape(QString& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += QLatin1String("\\a"); return;
    case '\b': out += QLatin1String("\\b"); return;
    case '\t': out += QLatin1String("\\t"); return;
    case '\n': out += QLatin1String("\\n"); return;
    case '\v': out += QLatin1String("\\v"); return;
    case '\f': out += QLatin1String("\\f"); return;
    case '\r': out += QLatin1String("\\r"); return;
    default:
      out += u'\\';
      out += QChar(u'0' + (byte >> 6));
      out += QChar(u'0' + ((byte >> 3) & 7));
      out += QChar(u'0' + (byte & 7));
  }
}

void AppendChar(QString& out, char32_t c) {
  if (c >= 0x10000) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(char16_t(c));
  }
}

// One piece of a path: a run of characters shown as they are, or a run of
// bytes shown escaped.
struct Run {
  bool escaped;
  std::string_view bytes;
};

// Splits `path` into alternating runs of shown and escaped bytes. A character of the same kind as
// the last run lengthens that run's view, which works because the runs lie end to end in `path`.
// The views point into `path` and must not outlive it.
std::vector<Run> Runs(std::string_view path) {
  std::vector<Run> runs;
  std::size_t pos = 0;
  while (pos < path.size()) {
    char32_t c = 0;
    std::size_t length = DecodeUtf8(path, pos, c);
    const bool escaped = length == 0 || IsEscapedForDisplay(c);
    // An undecodable byte is escaped alone, and the scan moves on by one byte.
    if (length == 0) length = 1;
    if (!runs.empty() && runs.back().escaped == escaped) {
      runs.back().bytes = std::string_view(runs.back().bytes.data(),
                                           runs.back().bytes.size() + length);
    } else {
      runs.push_back({escaped, path.substr(pos, length)});
    }
    pos += length;
  }
  return runs;
}

}  // namespace

QString HostPathText(std::string_view hostPath, PathQuoting quoting) {
  const std::vector<Run> runs = Runs(hostPath);
  // Every quoted result begins with ' or $', so a path shown plainly must not begin with either,
  // or it could not be told from a quoted one.
  const bool plain =
      quoting == PathQuoting::kWhenNeeded &&
      std::none_of(runs.begin(), runs.end(), [](const Run& run) { return run.escaped; }) &&
      !hostPath.starts_with('\'') && !hostPath.starts_with("$'");
  if (plain) return QString::fromUtf8(hostPath.data(), qsizetype(hostPath.size()));
  // Reached only with kAlways: under kWhenNeeded an empty path counts as plain and returns empty
  // text.
  if (runs.empty()) return QStringLiteral("''");

  QString text;
  text.reserve(qsizetype(hostPath.size()) + 8);
  // Each run is opened with ' or $' and closed by the quote below, so "a\nb" gives 'a'$'\n''b',
  // which a shell joins back into one word.
  for (const Run& run : runs) {
    if (run.escaped) {
      text += QLatin1String("$'");
      for (const char byte : run.bytes) AppendByteEscape(text, static_cast<unsigned char>(byte));
    } else {
      text += u'\'';
      const QString characters =
          QString::fromUtf8(run.bytes.data(), qsizetype(run.bytes.size()));
      for (const QChar c : characters) {
        // A quote cannot be escaped inside single quotes, so it closes the quote, adds \' and
        // reopens: it's becomes 'it'\''s'.
        if (c == u'\'') {
          text += QLatin1String("'\\''");
        } else {
          text += c;
        }
      }
    }
    text += u'\'';
  }
  return text;
}

QString ArgumentText(std::string_view argument) {
  QString text;
  text.reserve(qsizetype(argument.size()));
  std::size_t pos = 0;
  while (pos < argument.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(argument, pos, c);
    if (length == 0) {
      // An invalid byte b becomes U+DC00 + b, 0xFF giving U+DCFF; valid UTF-8 never decodes to a
      // surrogate, so ArgumentBytes can tell these apart.
      text += QChar(char16_t(0xDC00 + static_cast<unsigned char>(argument[pos])));
      ++pos;
    } else {
      AppendChar(text, c);
      pos += length;
    }
  }
  return text;
}

std::string ArgumentBytes(QStringView text) {
  std::string bytes;
  bytes.reserve(std::size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    // A proper pair is tested first, so a low surrogate that follows a high one is taken as part
    // of the pair, not as a byte.
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      bytes += static_cast<char>(u - 0xDC00);
    } else if (QChar::isSurrogate(u)) {
      AppendUtf8(bytes, 0xFFFD);
    } else {
      AppendUtf8(bytes, u);
    }
  }
  return bytes;
}

}  // namespace platform
