#include "platform/MountTable.h"

#include "platform/HostNames.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <QFile>
#include <QList>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>

namespace platform {

namespace {

// A field of the mount table with its octal escapes (\040 for a blank)
// undone.
std::string Unescaped(const QByteArray& escaped) {
  std::string text;
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QByteArray digits = escaped.mid(i + 1, 3);
    const bool octal = escaped[i] == '\\' && digits.size() == 3 &&
                       std::all_of(digits.begin(), digits.end(),
                                   [](char d) { return d >= '0' && d <= '7'; });
    if (octal) {
      text += static_cast<char>(digits.toInt(nullptr, 8));
      i += 3;
    } else {
      text += escaped[i];
    }
  }
  return text;
}

// True when `path` is `folder` or lies below it.
bool Within(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The volumes that hold no user files: kernel interfaces, run-time state,
// and file systems without a device (apart from tmpfs).
bool IsPseudo(const MountEntry& entry) {
  for (const std::string_view folder : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"}) {
    if (Within(entry.root, folder)) return true;
  }
  if (entry.fileSystemType == "tmpfs") return false;
  if (entry.fileSystemType == "rootfs" || entry.fileSystemType == "rpc_pipefs") return true;
  return !entry.source.starts_with('/');
}

// The volume's name as the system's device links give it
// (/dev/disk/by-label, their \xNN escapes undone), or empty. Only the
// device nodes are looked at, never the mounted volume.
QString LabelOf(const std::string& source) {
  if (!source.starts_with("/dev/")) return {};
  char device[PATH_MAX];
  if (::realpath(source.c_str(), device) == nullptr) return {};
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  QString label;
  while (const dirent* entry = ::readdir(dir)) {
    char target[PATH_MAX];
    const std::string link = folder + '/' + entry->d_name;
    if (entry->d_name[0] == '.' || ::realpath(link.c_str(), target) == nullptr ||
        std::string_view(target) != std::string_view(device)) {
      continue;
    }
    std::string name;
    for (const char* c = entry->d_name; *c != '\0'; ++c) {
      if (c[0] == '\\' && c[1] == 'x' && std::isxdigit(static_cast<unsigned char>(c[2])) &&
          std::isxdigit(static_cast<unsigned char>(c[3]))) {
        name += static_cast<char>(std::stoi(std::string(c + 2, 2), nullptr, 16));
        c += 3;
      } else {
        name += *c;
      }
    }
    label = HostPathText(name);
    break;
  }
  ::closedir(dir);
  return label;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const QByteArray& table) {
  std::vector<MountEntry> entries;
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // The optional fields end with a lone "-"; type and source follow it.
    const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
    if (fields.size() < 5 || separator < 0 || separator + 2 >= fields.size()) continue;
    entries.push_back({Unescaped(fields[4]), fields[separator + 1],
                       Unescaped(fields[separator + 2])});
  }
  return entries;
}

std::vector<MountEntry> MountEntries() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  return ParseMountInfo(table.readAll());
}

std::vector<MountedVolume> DriveVolumesOf(std::vector<MountEntry> entries) {
  std::vector<MountedVolume> volumes;
  for (MountEntry& entry : entries) {
    if (IsPseudo(entry) || IsReadOnlyImage(entry.fileSystemType)) continue;
    QString label = LabelOf(entry.source);
    if (label.isEmpty()) label = HostPathText(entry.root);
    volumes.push_back({std::move(entry.root), std::move(label), entry.fileSystemType});
  }
  return volumes;
}

std::vector<MountedVolume> DriveVolumes() { return DriveVolumesOf(MountEntries()); }

bool IsReadOnlyImage(QByteArrayView fileSystemType) {
  static constexpr QByteArrayView kImages[] = {"squashfs", "erofs", "cramfs", "iso9660"};
  return std::find(std::begin(kImages), std::end(kImages), fileSystemType) != std::end(kImages);
}

}  // namespace platform
