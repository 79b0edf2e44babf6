#include "platform/Drives.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Errors.h"

namespace platform {

namespace {

// Splits a host path into its components and resolves "." and ".." lexically,
// never climbing above the root, so that two spellings of one folder compare
// equal.
std::vector<std::string_view> HostComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::string JoinHost(const std::vector<std::string_view>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (std::string_view part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

std::string NormalizeHostPath(std::string_view path) { return JoinHost(HostComponents(path)); }

// True when `root` (normalized) is `path` (normalized) or one of its parents.
bool RootContains(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

bool IsDriveLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// Characters that a Windows name cannot hold; they stand for themselves only
// as separators or wildcards, never inside a name.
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
      return c >= 1 && c <= 31;
  }
}

constexpr char16_t kNameEscapeBase = 0xF000;
constexpr char16_t kByteEscapeBase = 0xF700;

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
  if (pos + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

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

// File systems that hold no user files; Qt already drops most of them by
// their mount point, this catches the rest by type.
bool IsPseudoFileSystem(const QByteArray& type) {
  static const char* const kPseudo[] = {
      "autofs",  "binfmt_misc", "bpf",        "cgroup",    "cgroup2", "configfs",
      "debugfs", "devpts",      "devtmpfs",   "efivarfs",  "fusectl", "hugetlbfs",
      "mqueue",  "nfsd",        "nsfs",       "proc",      "pstore",  "ramfs",
      "rootfs",  "rpc_pipefs",  "securityfs", "selinuxfs", "sysfs",   "tracefs",
  };
  return std::any_of(std::begin(kPseudo), std::end(kPseudo),
                     [&](const char* name) { return type == name; });
}

[[noreturn]] void Fail(int number, QStringView winPath) {
  throw RuntimeError(number, winPath.toString());
}

QString LetterText(QChar letter) { return QString(letter) + u':'; }

}  // namespace

Drive::Drive(QChar letter, std::string root, QString label)
    : letter_(letter.toUpper()), root_(NormalizeHostPath(root)), label_(std::move(label)) {}

QString Drive::ListEntry() const {
  return LetterText(letter_.toLower()) + QStringLiteral(" [") + label_ + u']';
}

const DriveMap& DriveMap::FromEnvironment() {
  // Every map built is kept for the life of the process, so that references
  // handed out earlier stay valid when the variable changes (tests do that).
  struct CachedMap {
    bool set;
    std::string value;
    DriveMap map;
  };
  static std::mutex mutex;
  static std::list<CachedMap> maps;
  static const CachedMap* current = nullptr;

  const std::lock_guard lock(mutex);
  const char* raw = std::getenv(kDriveMapVariable);
  const bool set = raw != nullptr && raw[0] != '\0';
  const std::string_view value = set ? std::string_view(raw) : std::string_view();
  if (current != nullptr && current->set == set && current->value == value) return current->map;
  auto found = std::find_if(maps.begin(), maps.end(), [&](const CachedMap& cached) {
    return cached.set == set && cached.value == value;
  });
  if (found == maps.end()) {
    maps.push_back(
        {set, std::string(value),
         set ? Parse(QString::fromUtf8(value.data(), qsizetype(value.size()))) : Default()});
    found = std::prev(maps.end());
  }
  current = &*found;
  return current->map;
}

DriveMap DriveMap::Parse(const QString& spec) {
  DriveMap map;
  const QStringList entries = spec.split(u';', Qt::SkipEmptyParts);
  for (const QString& rawEntry : entries) {
    const QString entry = rawEntry.trimmed();
    if (entry.size() < 3 || !IsDriveLetter(entry[0]) || entry[1] != u'=') continue;
    const QString folder = entry.mid(2);
    if (!folder.startsWith(u'/')) continue;
    const QChar letter = entry[0].toUpper();
    std::erase_if(map.drives_, [&](const Drive& d) { return d.Letter() == letter; });
    const std::string root = NormalizeHostPath(folder.toStdString());
    map.drives_.emplace_back(letter, root, QString::fromStdString(root));
  }
  std::sort(map.drives_.begin(), map.drives_.end(),
            [](const Drive& a, const Drive& b) { return a.Letter() < b.Letter(); });
  return map;
}

DriveMap DriveMap::Default() {
  DriveMap map;
  const std::string home = NormalizeHostPath(QDir::homePath().toStdString());
  map.drives_.emplace_back(QChar(u'C'), home, QString::fromStdString(home));

  std::vector<std::string> roots;
  char16_t letter = u'D';
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (letter > u'Z') break;
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0) continue;
    if (IsPseudoFileSystem(volume.fileSystemType())) continue;
    const std::string root = NormalizeHostPath(volume.rootPath().toStdString());
    // A folder mounted over twice would otherwise get two letters.
    if (std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
    roots.push_back(root);
    const QString name = volume.name();
    map.drives_.emplace_back(QChar(letter), root, name.isEmpty() ? volume.rootPath() : name);
    ++letter;
  }
  return map;
}

const Drive* DriveMap::Find(QChar letter) const {
  const QChar upper = letter.toUpper();
  for (const Drive& drive : drives_) {
    if (drive.Letter() == upper) return &drive;
  }
  return nullptr;
}

QStringList DriveMap::ListEntries() const {
  QStringList entries;
  entries.reserve(qsizetype(drives_.size()));
  for (const Drive& drive : drives_) entries.append(drive.ListEntry());
  return entries;
}

QString DriveMap::EntryFor(const std::string& hostPath) const {
  if (drives_.empty()) return {};
  const std::string path = NormalizeHostPath(hostPath);
  const Drive* best = nullptr;
  for (const Drive& drive : drives_) {
    if (RootContains(drive.Root(), path) &&
        (best == nullptr || drive.Root().size() > best->Root().size())) {
      best = &drive;
    }
  }
  return (best != nullptr ? *best : drives_.front()).ListEntry();
}

std::string DriveMap::ToHostPath(QStringView winPath) const {
  std::string root;
  qsizetype rest = 0;
  const QStringView prefix(kHostRootPrefix, std::char_traits<char16_t>::length(kHostRootPrefix));
  const QStringView host = prefix.mid(2).chopped(1);
  if (winPath.size() >= 2 && IsSeparator(winPath[0]) && IsSeparator(winPath[1])) {
    qsizetype end = 2;
    while (end < winPath.size() && !IsSeparator(winPath[end])) ++end;
    if (end == 2) Fail(kBadFileName, winPath);
    if (winPath.mid(2, end - 2).compare(host, Qt::CaseInsensitive) != 0) {
      Fail(kDeviceUnavailable, winPath);
    }
    root = "/";
    rest = end;
  } else if (winPath.size() >= 2 && winPath[1] == u':' && IsDriveLetter(winPath[0])) {
    if (winPath.size() > 2 && !IsSeparator(winPath[2])) {
      // "X:name" is relative to a current folder of X, which this program
      // does not keep.
      Fail(kBadFileName, winPath);
    }
    const Drive* drive = Find(winPath[0]);
    if (drive == nullptr) Fail(kDeviceUnavailable, winPath);
    root = drive->Root();
    rest = 2;
  } else {
    Fail(kBadFileName, winPath);
  }

  // Components are resolved lexically as Windows does: "." is dropped and
  // ".." never climbs above the drive's root.
  std::vector<std::string> parts;
  while (rest < winPath.size()) {
    while (rest < winPath.size() && IsSeparator(winPath[rest])) ++rest;
    qsizetype end = rest;
    while (end < winPath.size() && !IsSeparator(winPath[end])) ++end;
    const QStringView part = winPath.mid(rest, end - rest);
    rest = end;
    if (part.isEmpty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    for (QChar c : part) {
      if (IsForbiddenInWinName(c.unicode())) Fail(kBadFileName, winPath);
    }
    std::string name = WinNameToHost(part);
    // An escape may stand for '/' or NUL; inside a name either would change
    // which file the path reaches.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
      Fail(kBadFileName, winPath);
    }
    parts.push_back(std::move(name));
  }

  std::string path = root;
  for (const std::string& part : parts) {
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

QString DriveMap::ToWinPath(std::string_view hostPath) const {
  if (hostPath.empty() || hostPath.front() != '/') {
    throw RuntimeError(kBadFileName,
                       QString::fromUtf8(hostPath.data(), qsizetype(hostPath.size())));
  }
  const std::vector<std::string_view> parts = HostComponents(hostPath);
  const std::string path = JoinHost(parts);
  const Drive* best = nullptr;
  for (const Drive& drive : drives_) {
    if (RootContains(drive.Root(), path) &&
        (best == nullptr || drive.Root().size() > best->Root().size())) {
      best = &drive;
    }
  }
  QString win;
  std::size_t skip = 0;
  if (best != nullptr) {
    win = LetterText(best->Letter()) + u'\\';
    skip = HostComponents(best->Root()).size();
  } else {
    win = QString::fromUtf16(kHostRootPrefix);
  }
  for (std::size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) win += u'\\';
    win += HostNameToWin(parts[i]);
  }
  return win;
}

QString HostNameToWin(std::string_view hostName) {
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
    if (length == 0 || IsEscapeRange(c)) {
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < count; ++i) {
        win += QChar(char16_t(kByteEscapeBase + static_cast<unsigned char>(hostName[pos + i])));
      }
      pos += count;
      continue;
    }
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
      AppendUtf8(host, 0xFFFD);
    } else {
      AppendUtf8(host, u);
    }
  }
  return host;
}

}  // namespace platform
