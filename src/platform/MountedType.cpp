#include "platform/MountedType.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

namespace platform {

namespace {

// A mount table field with its octal escapes (\040 for a blank) undone.
QByteArray Unescaped(const QByteArray& field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The name that the boot sector of `source`, a block device or (as
// ntfs-3g mounts an image file without a loop device) a regular file named
// by its absolute path, gives at byte 3; empty when it cannot be read (an
// ordinary user may not read devices).
QByteArray BootSectorName(const QByteArray& source) {
  if (!source.startsWith('/')) return {};
  const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  struct stat st {};
  char sector[11] = {};
  const bool read = ::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) &&
                    ::pread(fd, sector, sizeof sector, 0) == static_cast<ssize_t>(sizeof sector);
  ::close(fd);
  if (!read) return {};
  return QByteArray(sector + 3, 8);
}

// The type udev's database records for the block device `source`, which
// every user may read; empty when there is none.
QByteArray UdevType(const QByteArray& source) {
  struct stat st {};
  if (::stat(source.constData(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  QFile data(QStringLiteral("/run/udev/data/b%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
  if (!data.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : data.readAll().split('\n')) {
    if (line.startsWith("E:ID_FS_TYPE=")) return line.mid(13);
  }
  return {};
}

// What the FUSE mount of `type` ("fuseblk" or "fuse") serves from
// `source`: "ntfs" or "exfat" where its first sector or udev says so,
// `type` otherwise.
QByteArray FuseDeviceType(const QByteArray& type, const QByteArray& source) {
  const QByteArray name = BootSectorName(source);
  if (name == "NTFS    ") return QByteArrayLiteral("ntfs");
  if (name == "EXFAT   ") return QByteArrayLiteral("exfat");
  if (!name.isEmpty()) return type;
  const QByteArray udev = UdevType(source);
  if (udev == "ntfs" || udev == "exfat") return udev;
  return type;
}

}  // namespace

QByteArray MountedFileSystemType(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return {};
  const QByteArray device =
      QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : table.readAll().split('\n')) {
    // ID parent major:minor root point options [optional...] - type source super
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 10 || fields[2] != device) continue;
    const qsizetype dash = fields.indexOf("-", 6);
    if (dash < 0 || dash + 2 >= fields.size()) continue;
    const QByteArray type = fields[dash + 1];
    if (type != "fuseblk" && type != "fuse") return type;
    return FuseDeviceType(type, Unescaped(fields[dash + 2]));
  }
  return {};
}

}  // namespace platform
