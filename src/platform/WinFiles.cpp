#include "platform/WinFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Matches a case-folded name against a case-folded pattern of '*' (any run)
// and '?' (one character), backtracking to the last '*' on a mismatch.
bool WildcardMatch(QStringView pattern, QStringView name) {
  qsizetype p = 0;
  qsizetype n = 0;
  qsizetype starAt = -1;
  qsizetype resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt >= 0) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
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
  const QString folded =
      namePart.isEmpty() || namePart == u"*.*" ? QStringLiteral("*") : namePart.toCaseFolded();
  const std::string folder = drives.ToHostPath(folderPart);
  PosixFileSystem files;
  QString found;
  try {
    files.ListFolder(folder, [&](std::string_view name, EntryKind kind) {
      if (!found.isEmpty()) return;
      const QString winName = HostNameToWin(name);
      if (!WildcardMatch(folded, winName.toCaseFolded())) return;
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
  const std::string host = HostPathOf(path);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, path);

  QByteArray content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    content.reserve(qsizetype(st.st_size));
  }
  // Read to the end rather than to the length seen at opening: the file may
  // still be growing or shrinking.
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count > 0) {
      content.append(chunk, qsizetype(count));
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      ThrowErrno(error, path);
    }
  }
  ::close(fd);
  return content;
}

}  // namespace platform
