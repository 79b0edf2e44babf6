#include "platform/WinFiles.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace platform {

namespace {

constexpr std::uint32_t kSelectiveBits = kAttrHidden | kAttrSystem | kAttrDirectory;

bool AcceptedByMask(std::uint32_t attributes, std::uint32_t mask) {
  return (attributes & kSelectiveBits & ~mask) == 0;
}

bool IsWildcard(QChar c) { return c == u'*' || c == u'?'; }

// The pattern as fnmatch reads it, with every character but '*' and '?'
// taken literally: '[' becomes the one-character class "[[]", and a
// backslash is never an escape (FNM_NOESCAPE).
QByteArray ToFnmatchPattern(const QString& pattern) {
  return pattern.toCaseFolded().toUtf8().replace("[", "[[]");
}

// '*' and '?' matching of a name, both sides case-folded. A '?' stands for
// one character of the UTF-8 text, whatever the user's locale settings.
bool WildcardMatch(const QByteArray& fnmatchPattern, const QString& name) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = ::uselocale(utf8);
  const bool matches =
      ::fnmatch(fnmatchPattern.constData(), name.toCaseFolded().toUtf8().constData(), FNM_NOESCAPE) == 0;
  ::uselocale(previous);
  return matches;
}

std::string LastComponent(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string HostPathOf(const QString& path) { return DriveMap::FromEnvironment().ToHostPath(path); }

}  // namespace

QString Dir(const QString& pattern, std::uint32_t mask) {
  QString folderPart;
  QString namePart;
  const qsizetype separator = std::max(pattern.lastIndexOf(u'\\'), pattern.lastIndexOf(u'/'));
  if (separator >= 0) {
    folderPart = pattern.left(separator + 1);
    namePart = pattern.mid(separator + 1);
  } else if (pattern.size() == 2 && pattern[1] == u':') {
    folderPart = pattern + u'\\';
  } else {
    throw RuntimeError(kBadFileName, pattern);
  }

  const DriveMap& drives = DriveMap::FromEnvironment();
  if (!namePart.isEmpty() && std::none_of(namePart.begin(), namePart.end(), IsWildcard)) {
    const std::string host = drives.ToHostPath(pattern);
    EntryStatus status;
    try {
      status = QueryPath(host);
    } catch (const RuntimeError& error) {
      if (error.Number() == kFileNotFound || error.Number() == kPathNotFound) return {};
      throw;
    }
    if (!AcceptedByMask(status.attributes, mask)) return {};
    return HostNameToWin(LastComponent(host));
  }

  // A bare folder lists everything in it, and "*.*" also matches names
  // without a dot, as on the original platform.
  const QByteArray wildcards =
      namePart.isEmpty() || namePart == u"*.*" ? QByteArray("*") : ToFnmatchPattern(namePart);
  const std::string folder = drives.ToHostPath(folderPart);
  PosixFileSystem files;
  QString found;
  try {
    files.ListFolder(folder, [&](std::string_view name, EntryKind kind) {
      if (!found.isEmpty()) return;
      const QString winName = HostNameToWin(name);
      if (!WildcardMatch(wildcards, winName)) return;
      std::uint32_t attributes = 0;
      if (kind == EntryKind::kUnknown) {
        attributes = files.QueryEntry(folder, name).attributes;
      } else {
        if (kind == EntryKind::kFolder) attributes |= kAttrDirectory;
        if (name.front() == '.') attributes |= kAttrHidden;
      }
      if (AcceptedByMask(attributes, mask)) found = winName;
    });
  } catch (const RuntimeError& error) {
    if (error.Number() == kPathNotFound) return {};
    throw;
  }
  return found;
}

std::uint32_t GetAttr(const QString& path) { return QueryPath(HostPathOf(path)).attributes; }

std::int64_t FileLen(const QString& path) { return QueryPath(HostPathOf(path)).length; }

void Kill(const QString& path) {
  const std::string host = HostPathOf(path);
  if ((QueryPath(host).attributes & kAttrDirectory) != 0) {
    throw RuntimeError(kPathFileAccess, path);
  }
  if (::unlink(host.c_str()) != 0) ThrowErrno(errno, path);
}

QByteArray ReadBinary(const QString& path) {
  // Opened here rather than by QFile, whose errors do not tell a missing
  // file (53) from a refused one (75); every read error is 75.
  const int fd = ::open(HostPathOf(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, path);
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw RuntimeError(kPathFileAccess, path);
  }
  QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw RuntimeError(kPathFileAccess, path + QStringLiteral(" (") + file.errorString() + u')');
  }
  return content;
}

}  // namespace platform
