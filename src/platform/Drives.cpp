/*
 * Maps drive letters to host folders and translates paths between the two worlds. A DriveMap comes
 * either from the drive-map variable (ParseBytes) or, when that is unset or empty, from Default,
 * which makes the home folder C: and gives mounted volumes the letters from D: on. Each
 * constructor or builder of a map leaves drives_ in letter order with one drive per letter, and
 * Find, ToHostPath, ToWinPath and EntryFor all rely on normalized roots. FromEnvironment caches
 * one map per value of the variable, so repeated calls are cheap and return the same object.
 */
#include "platform/Drives.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/MountTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <ranges>
#include <string>
#include <utility>

namespace platform {

namespace {

// Resolves "." and ".." lexically, never climbing above the root, so that two
// spellings of one folder compare equal. A relative path counts from "/".
std::string NormalizeHostPath(std::string_view path) {
  // An absolute `path` replaces the "/" on the left, so only a relative one is prefixed;
  // lexically_normal then folds "." and "..", and ".." at "/" stays at "/". Example: "a/./b/../c/"
  // becomes "/a/c/", then "/a/c".
  std::filesystem::path normal = std::filesystem::path("/") / path;
  std::string text = normal.lexically_normal().native();
  // The check on size keeps the root "/" itself intact.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The components of a normalized host path.
std::vector<std::string_view> Components(std::string_view normalized) {
  std::vector<std::string_view> parts;
  for (const auto part : std::views::split(normalized, '/')) {
    // The empty piece before the leading slash is skipped, so "/" yields no components and "/a/b"
    // yields "a" and "b".
    if (!part.empty()) parts.emplace_back(part.begin(), part.end());
  }
  return parts;
}

// True when `root` (normalized) is `path` (normalized) or one of its parents.
bool RootContains(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The character after the prefix must be a slash, so "/home/a" contains "/home/a/b" but not
  // "/home/ab".
  return path.size() == root.size() || path[root.size()] == '/';
}

bool IsDriveLetter(QChar c) {
  const char16_t u = c.unicode();
  // Only ASCII letters count; QChar::isLetter would also accept letters such as "Ä".
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool IsSeparator(QChar c) { return c == u'\\' || c == u'/'; }

[[noreturn]] void Fail(int number, QStringView winPath) {
  throw RuntimeError(number, winPath.toString());
}

QString LetterText(QChar letter) { return QString(letter) + u':'; }

}  // namespace

// Uppercasing the letter and normalizing the root here is what lets Find and the longest-root
// searches compare them directly.
Drive::Drive(QChar letter, std::string root, QString label)
    : letter_(letter.toUpper()), root_(NormalizeHostPath(root)), label_(std::move(label)) {}

QString Drive::ListEntry() const {
  // The entry shows the letter in lower case, for example "c: [label]".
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
  // Most calls see the same value as the last one and return without searching the list.
  if (current != nullptr && current->set == set && current->value == value) return current->map;
  auto found = std::find_if(maps.begin(), maps.end(), [&](const CachedMap& cached) {
    return cached.set == set && cached.value == value;
  });
  if (found == maps.end()) {
    // Problems are printed only when a map is first built, so a value seen again stays silent.
    maps.push_back({set, std::string(value), set ? ParseBytes(value) : Default()});
    found = std::prev(maps.end());
    for (const QString& problem : found->map.Problems()) {
      std::fprintf(stderr, "Clustomat: %s\n", problem.toLocal8Bit().constData());
    }
  }
  // Nodes of a std::list keep their address when later maps are appended, so `current` and every
  // reference already returned stay valid.
  current = &*found;
  return current->map;
}

DriveMap DriveMap::Parse(const QString& spec) { return ParseBytes(spec.toUtf8().toStdString()); }

DriveMap DriveMap::ParseBytes(std::string_view spec) {
  DriveMap map;
  // Entries are separated by ';' and trimmed of blanks at both ends; empty pieces such as in
  // "C=/a;;" are skipped without a problem.
  for (const auto piece : std::views::split(spec, ';')) {
    std::string_view entry(piece.begin(), piece.end());
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front()))) {
      entry.remove_prefix(1);
    }
    while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.back()))) {
      entry.remove_suffix(1);
    }
    if (entry.empty()) continue;
    QString problem;
    // A bad entry is reported in problems_ and skipped, and the remaining entries still count.
    if (entry.size() < 2 || !IsDriveLetter(QLatin1Char(entry[0])) || entry[1] != '=') {
      problem = QStringLiteral("keine Angabe der Form Buchstabe=Ordner");
    } else if (entry.size() == 2) {
      problem = QStringLiteral("kein Ordner angegeben");
    } else if (entry[2] != '/') {
      problem = QStringLiteral("der Ordner muss ein absoluter Pfad sein (mit / beginnen)");
    }
    if (!problem.isEmpty()) {
      map.problems_.append(QStringLiteral("Eintrag \u201E%1\u201C in %2: %3")
                               .arg(HostPathText(entry),
                                    QLatin1StringView(kDriveMapVariable), problem));
      continue;
    }
    const QChar letter = QChar(QLatin1Char(entry[0])).toUpper();
    // A later entry for a letter replaces an earlier one, in either case: "C=/a;c=/b" maps C: to
    // "/b".
    std::erase_if(map.drives_, [&](const Drive& d) { return d.Letter() == letter; });
    const std::string root = NormalizeHostPath(entry.substr(2));
    map.drives_.emplace_back(letter, root, HostPathText(root));
  }
  // Sorting restores letter order, which WithDrive's insertion point depends on.
  std::sort(map.drives_.begin(), map.drives_.end(),
            [](const Drive& a, const Drive& b) { return a.Letter() < b.Letter(); });
  return map;
}

namespace {

// $HOME, or the account's home folder when HOME is unset, empty or "/";
// empty when neither names a folder other than "/", which would make the
// whole host drive C:.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    const std::string folder = NormalizeHostPath(home);
    if (folder != "/") return folder;
  }
  // sysconf returns -1 when it gives no limit; the buffer then falls back to 16384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup, a missing entry or a home folder that is not absolute all leave C: without a
  // folder.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  const std::string folder = NormalizeHostPath(found->pw_dir);
  return folder == "/" ? std::string() : folder;
}

}  // namespace

DriveMap DriveMap::Default() {
  DriveMap map;
  const std::string home = HomeFolder();
  if (home.empty()) {
    map.problems_.append(
        QStringLiteral("HOME nennt keinen Heimatordner außer / und das Benutzerkonto auch "
                       "nicht; Laufwerk C: bleibt daher ohne Ordner"));
  } else {
    const std::string root = NormalizeHostPath(home);
    map.drives_.emplace_back(QChar(u'C'), root, HostPathText(root));
  }

  std::vector<std::string> roots;
  char16_t letter = u'D';
  for (const MountedVolume& volume : DriveVolumes()) {
    // At most the 23 letters D: to Z: are given out; volumes beyond them get no letter.
    if (letter > u'Z') break;
    const std::string root = NormalizeHostPath(volume.root);
    // A folder mounted over twice would otherwise get two letters.
    if (std::find(roots.begin(), roots.end(), root) != roots.end()) continue;
    roots.push_back(root);
    // The letter advances only for a volume that was kept, so the letters of the kept volumes have
    // no gaps.
    map.drives_.emplace_back(QChar(letter), root, volume.label);
    ++letter;
  }
  return map;
}

QByteArray DriveMap::ToVariable() const {
  QByteArray spec;
  for (const Drive& drive : drives_) {
    // A ';' in a root would split the entry in two when the text is parsed again, so such a map is
    // refused.
    if (drive.Root().find(';') != std::string::npos) {
      throw RuntimeError(
          kBadFileName,
          QStringLiteral("Der Ordner von Laufwerk %1: enthält ein Semikolon").arg(drive.Letter()));
    }
    if (!spec.isEmpty()) spec += ';';
    // The output, for example "C=/home/u;D=/mnt/x", parses back through ParseBytes to the same
    // letters and roots.
    spec += QByteArray(1, char(drive.Letter().unicode())) + '=' +
            QByteArray::fromStdString(drive.Root());
  }
  return spec;
}

DriveMap DriveMap::WithDrive(QChar letter, const std::string& root) const {
  DriveMap map = *this;
  const QChar upper = letter.toUpper();
  // The first drive whose letter is not below `upper`: either the same letter, which is replaced,
  // or the place that keeps drives_ in order.
  const auto place = std::find_if(map.drives_.begin(), map.drives_.end(), [&](const Drive& drive) {
    return drive.Letter() >= upper;
  });
  const Drive drive(upper, NormalizeHostPath(root), HostPathText(root));
  if (place != map.drives_.end() && place->Letter() == upper) {
    *place = drive;
  } else {
    map.drives_.insert(place, drive);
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
  // Without any drive the entry is empty; with drives, a path under no root falls back to the
  // first drive's entry.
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
  // The host's name is the prefix without its first two characters and its last one.
  const QStringView host = prefix.mid(2).chopped(1);
  // A UNC path names the host itself and maps to "/"; any other server name fails as unavailable,
  // and an empty one ("\\" followed at once by a separator or nothing) as a bad name.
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
    // "C:" and "C:\..." are accepted.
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
  // Runs of separators count as one. Example with C: at "/home/u": "C:\a\..\..\b" keeps "a", drops
  // it, ignores the second "..", and gives "/home/u/b".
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
    // Skipping the slash when the path already ends in one avoids "//x" when the root is "/".
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

QString DriveMap::ToWinPath(std::string_view hostPath) const {
  // A relative host path names no place on any drive and is refused.
  if (hostPath.empty() || hostPath.front() != '/') {
    throw RuntimeError(kBadFileName, HostPathText(hostPath));
  }
  const std::string path = NormalizeHostPath(hostPath);
  const std::vector<std::string_view> parts = Components(path);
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
    // The root's own components are dropped, so with C: at "/home/u" the path "/home/u/docs/x"
    // becomes "C:\docs\x", and the root itself becomes "C:\".
    skip = Components(best->Root()).size();
  } else {
    // A path under no drive's root is spelled through the host-root prefix instead.
    win = QString::fromUtf16(kHostRootPrefix);
  }
  for (std::size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) win += u'\\';
    win += HostNameToWin(parts[i]);
  }
  return win;
}

}  // namespace platform
