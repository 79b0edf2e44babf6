#include "platform/MountTable.h"

#include "platform/HostNames.h"

#include <QFile>
#include <QList>
#include <QStorageInfo>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// The mount points as the mount table spells them, its octal escapes
// (\040 for a blank) undone.
std::vector<std::string> MountPoints() {
  std::vector<std::string> points;
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return points;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5) continue;
    const QByteArray& escaped = fields[4];
    std::string point;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
      const QByteArray digits = escaped.mid(i + 1, 3);
      const bool octal = escaped[i] == '\\' && digits.size() == 3 &&
                         std::all_of(digits.begin(), digits.end(),
                                     [](char d) { return d >= '0' && d <= '7'; });
      if (octal) {
        point += static_cast<char>(digits.toInt(nullptr, 8));
        i += 3;
      } else {
        point += escaped[i];
      }
    }
    points.push_back(std::move(point));
  }
  return points;
}

// Qt decodes mount points as UTF-8 and loses the bytes of a name that is
// not; such a mount point is taken from the table by its decoded text.
std::string RootBytes(const QString& rootPath, const std::vector<std::string>& points) {
  if (rootPath.contains(QChar::ReplacementCharacter)) {
    for (const std::string& point : points) {
      if (QString::fromUtf8(point.data(), qsizetype(point.size())) == rootPath) return point;
    }
  }
  return QFile::encodeName(rootPath).toStdString();
}

}  // namespace

std::vector<MountedVolume> DriveVolumes() {
  std::vector<MountedVolume> volumes;
  const std::vector<std::string> points = MountPoints();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0) continue;
    if (IsReadOnlyImage(volume.fileSystemType())) continue;
    std::string root = RootBytes(volume.rootPath(), points);
    const QString name = volume.name();
    QString label = HostPathText(name.isEmpty() ? root : name.toUtf8().toStdString());
    volumes.push_back({std::move(root), std::move(label), volume.fileSystemType()});
  }
  return volumes;
}

bool IsReadOnlyImage(QByteArrayView fileSystemType) {
  static constexpr QByteArrayView kImages[] = {"squashfs", "erofs", "cramfs", "iso9660"};
  return std::find(std::begin(kImages), std::end(kImages), fileSystemType) != std::end(kImages);
}

}  // namespace platform
