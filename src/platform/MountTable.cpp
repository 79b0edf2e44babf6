#include "platform/MountTable.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <iterator>

namespace platform {

std::vector<MountedVolume> DriveVolumes() {
  std::vector<MountedVolume> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0) continue;
    if (IsReadOnlyImage(volume.fileSystemType())) continue;
    const QString name = volume.name();
    volumes.push_back({QFile::encodeName(volume.rootPath()).toStdString(),
                       name.isEmpty() ? volume.rootPath() : name, volume.fileSystemType()});
  }
  return volumes;
}

bool IsReadOnlyImage(QByteArrayView fileSystemType) {
  static constexpr QByteArrayView kImages[] = {"squashfs", "erofs", "cramfs", "iso9660"};
  return std::find(std::begin(kImages), std::end(kImages), fileSystemType) != std::end(kImages);
}

}  // namespace platform
