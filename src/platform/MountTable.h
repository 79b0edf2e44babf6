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
  // The volume's name (its device's label), or its mount point when it
  // has none, as HostPathText shows it.
  QString label;
  QByteArray fileSystemType;
};

// One line of the mount table.
struct MountEntry {
  // The mount point, its escapes undone.
  std::string root;
  QByteArray fileSystemType;
  // What is mounted: a device's path, a share's address, or a name.
  std::string source;
};

// The lines of a /proc/self/mountinfo text, in its order; malformed lines
// are skipped.
std::vector<MountEntry> ParseMountInfo(const QByteArray& table);
// This process's mount table. Read from the kernel's list alone: no
// mounted volume is asked anything, so a share or FUSE file system that
// never answers cannot hold the caller up. Empty when it cannot be read.
std::vector<MountEntry> MountEntries();

// The mounted volumes that hold user files, in mount-table order, from
// MountEntries() alone: without pseudo file systems (those without a
// device, apart from tmpfs, and those at or below /dev, /proc, /sys,
// /var/run, /var/lock) and without read-only images (IsReadOnlyImage).
// Whether a volume answers is found out only when it is used.
std::vector<MountedVolume> DriveVolumes();
// The same for the table `entries`.
std::vector<MountedVolume> DriveVolumesOf(std::vector<MountEntry> entries);

// True for the file systems that exist only as read-only images (squashfs,
// erofs, cramfs, iso9660): snap packages, live media, optical discs. Files
// there were never allocated by the user, so their slack says nothing.
bool IsReadOnlyImage(QByteArrayView fileSystemType);

}  // namespace platform
