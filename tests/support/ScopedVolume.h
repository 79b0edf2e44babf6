#pragma once

#include "support/TempTree.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A file of a test volume: its path below the volume's root ('/' between
// folders, parents created as needed) and its length in bytes.
struct VolumeFile {
  std::string path;
  std::int64_t length;
};

// A real file system mounted for the life of the object in a temporary
// folder of its own: an image on a loop device mounted through FUSE, or a
// FUSE file system of the tests' own. The destructor unmounts it, detaches
// the loop device and ends the FUSE process; a watchdog process does the
// same should the test process die first, so no mount outlives a test.
class ScopedVolume {
 public:
  ~ScopedVolume();
  ScopedVolume(const ScopedVolume&) = delete;
  ScopedVolume& operator=(const ScopedVolume&) = delete;

  // An exFAT volume of `imageBytes` (a sparse image) made with
  // `mkfs.exfat -c clusterSize` ("64K", "4M") on a loop device and mounted
  // with mount.exfat-fuse, holding `files` with contents. Null, and
  // `whyNot` set, where that cannot be done here (not root, no loop
  // device, no FUSE, a tool missing).
  static std::unique_ptr<ScopedVolume> Exfat(const std::string& clusterSize,
                                             std::uint64_t imageBytes,
                                             const std::vector<VolumeFile>& files,
                                             QString& whyNot);

  // A FAT32 volume of `imageBytes` made with `mkfs.vfat -F 32 -s sectors`
  // and mounted with fusefat, holding `files`. Null with `whyNot` as above,
  // also when fusefat mounts it but cannot list or write it.
  static std::unique_ptr<ScopedVolume> Fat32(int sectorsPerCluster, std::uint64_t imageBytes,
                                             const std::vector<VolumeFile>& files,
                                             QString& whyNot);

  // An empty NTFS volume of `imageBytes` made with `mkntfs -Q -c
  // clusterBytes` on a loop device and mounted with ntfs-3g, or with
  // `imageFile` the image file itself mounted (as a user without losetup
  // does; the mount table says "fuse"). Null with `whyNot` as above.
  static std::unique_ptr<ScopedVolume> Ntfs(std::uint64_t clusterBytes, std::uint64_t imageBytes,
                                            QString& whyNot, bool imageFile = false);

  // An empty ext4 volume of `imageBytes` made with `mke2fs -t ext4`
  // (`blockBytes` 0: mke2fs's own choice) on a loop device and mounted by
  // the kernel. Null with `whyNot` as above (not root, no loop device).
  static std::unique_ptr<ScopedVolume> Ext4(std::uint64_t blockBytes, std::uint64_t imageBytes,
                                            QString& whyNot);

  // A read-only FUSE file system of the tests' own (python3-fusepy) that
  // holds `files` (read as zeros) and reports a block size of 0, as some
  // FUSE file systems do. Null with `whyNot` as above.
  static std::unique_ptr<ScopedVolume> ZeroBlockSize(const std::vector<VolumeFile>& files,
                                                     QString& whyNot);

  // A FUSE file system of the tests' own (python3-fusepy) that answers
  // until it is mounted and then never again, as a hung share: its one
  // serving thread is left stuck on a request of a process of its own, so
  // every later request waits. The destructor ends the FUSE process first,
  // which fails what waits, and then unmounts it lazily. Null with
  // `whyNot` as above.
  static std::unique_ptr<ScopedVolume> NeverAnswering(QString& whyNot);

  // The mounted volume's root folder.
  const std::string& Root() const { return root_; }

 private:
  ScopedVolume();
  // Mount point, loop device and FUSE process are undone in reverse order.
  void Undo();
  // Starts the watchdog once all there is to undo is known.
  void Guard();
  // Waits until Root() is a mount point of its own; false after 10 s or
  // when the FUSE process ended.
  bool WaitForMount();
  // Makes an image of `imageBytes` with `make` and its `makeArguments`
  // (the image's path appended), puts it on a loop device and mounts that
  // with `mount` and its `mountArguments` (device and mount point
  // appended); `imageFile` mounts the image itself, with no loop device.
  // Null with `whyNot` set when a step fails.
  static std::unique_ptr<ScopedVolume> OnLoopDevice(std::uint64_t imageBytes, const char* make,
                                                    const QStringList& makeArguments,
                                                    const char* mount,
                                                    const QStringList& mountArguments,
                                                    QString& whyNot, bool imageFile = false);

  TempTree work_;
  std::string root_;
  std::string loopDevice_;
  qint64 fusePid_ = 0;
  qint64 watchdogPid_ = 0;
  // The process stuck on the hung volume, ended with it.
  qint64 stuckPid_ = 0;
  bool mounted_ = false;
  bool hangs_ = false;
};

// Files of many sizes for a test volume: empty, a byte, around 4 KB, 64 KB
// and 128 KB, above 4 MB, nested folders and twenty small ones.
std::vector<VolumeFile> MixedFiles();

// The sum of the files' lengths, and the space they occupy at
// `clusterBytes`, each file rounded up plainly by division.
std::uint64_t NetBytesOf(const std::vector<VolumeFile>& files);
std::uint64_t AllocatedBytesOf(const std::vector<VolumeFile>& files, std::uint64_t clusterBytes);

// The fundamental block size of the volume that holds `folder`, as
// coreutils' `stat -f` reports it; 0 when it reports none.
std::uint64_t StatBlockSize(const std::string& folder);

// Whether the tool `name` (looked up in the usual folders, the sbin ones
// included) ran with `arguments` to a clean end within a minute. Started
// through posix_spawn, so that ThreadSanitizer keeps the starting thread's
// lock records (see RunTool in ScopedVolume.cpp).
bool RunsCleanly(const char* name, const QStringList& arguments);

}  // namespace testsupport
