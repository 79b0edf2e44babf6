#pragma once

#include <QByteArray>

namespace platform {

// The file system type of the mount that holds the open folder `folder`, as
// the mount table names it ("ext4", "ntfs3", "vfat"). A FUSE block device
// ("fuseblk", as ntfs-3g and exfat-fuse both mount) is named by what its
// device holds, "ntfs" or "exfat", when its boot sector can be read or the
// udev database names it; "fuseblk" otherwise. Empty when the folder cannot
// be asked or its mount is not in the table. A plain FUSE mount ("fuse",
// as ntfs-3g mounts an image file) is named by its image's first sector
// alike.
QByteArray MountedFileSystemType(int folder);

}  // namespace platform
