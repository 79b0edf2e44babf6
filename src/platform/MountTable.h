#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>
#include <vector>

namespace platform {

// A mounted volume that can stand for a drive.
struct MountedVolume {
  // The mount point, as the mount table gives it.
  std::string root;
  // The volume's name, or its mount point when it has none, as
  // HostPathText shows it.
  QString label;
  QByteArray fileSystemType;
};

// The mounted volumes that hold user files, in mount-table order: those Qt
// reports as valid, ready and not empty, without Qt's pseudo file systems
// (those without a device, apart from tmpfs, and those below /dev, /proc,
// /sys) and without read-only images (IsReadOnlyImage).
std::vector<MountedVolume> DriveVolumes();

// True for the file systems that exist only as read-only images (squashfs,
// erofs, cramfs, iso9660): snap packages, live media, optical discs. Files
// there were never allocated by the user, so their slack says nothing.
bool IsReadOnlyImage(QByteArrayView fileSystemType);

}  // namespace platform
