#pragma once

#include <cerrno>
#include <cstdint>

// What the program and its cluster-size helper agree on: the helper's name,
// where it leaves its answer, the answer's layout and the exit codes that
// carry the reason when it cannot leave one. Both sides include this one
// header, so neither can drift from the other.
namespace helper {

// The helper's file name in the program's folder.
inline constexpr char kHelperName[] = "__7303__.com";
// The result file, as a Windows path on drive C: of the map the helper is
// given, and its name within that drive's folder.
inline constexpr char kResultFile[] = "c:\\__7303__.tmp";
inline constexpr char kResultLeaf[] = "__7303__.tmp";

// The two characters that open the result file when the helper could not
// measure the drive; a blank and the reason in UTF-8 follow.
inline constexpr char kFailureMarker[] = "QZ";

// Every sector counts as this many bytes.
inline constexpr std::uint32_t kSectorBytes = 512;

// The extended free-space record of DOS (INT 21h, function 7303h), 44
// bytes, little-endian: the byte offsets of its fields. The size (44) and
// the version (0) are 16-bit, all others 32-bit; 8 zero bytes end it.
inline constexpr int kFreeSpaceRecordSize = 44;
enum RecordField : int {
  kFieldSize = 0,
  kFieldVersion = 2,
  kFieldSectorsPerCluster = 4,
  kFieldBytesPerSector = 8,
  kFieldAvailableClusters = 12,
  kFieldTotalClusters = 16,
  kFieldAvailableSectors = 20,
  kFieldTotalSectors = 24,
  kFieldAvailableUnits = 28,
  kFieldTotalUnits = 32,
};

// The helper's exit codes. When it can write its result file, the file
// says everything; these codes carry the reason when it cannot.
enum HelperExit : int {
  kHelperSuccess = 0,
  // The result file holds kFailureMarker and the reason.
  kHelperFailureReported = 1,
  // Drive C:, the place of the result file, is not mapped.
  kHelperNoDriveC = 2,
  // The C: folder refuses a new file (permissions).
  kHelperNoPermission = 3,
  // The C: folder lies on a read-only file system.
  kHelperReadOnly = 4,
  // No space (or quota) left for the result file.
  kHelperDiskFull = 5,
  // A folder holds the result file's name.
  kHelperNameTaken = 6,
  // The C: folder does not exist.
  kHelperNoFolder = 7,
  // Any other failure to write the result file (its errno on stderr).
  kHelperWriteFailed = 8,
  // The complete temporary file vanished before it could be renamed into
  // place: another process removed or moved it.
  kHelperTemporaryGone = 9,
};

// The exit code for a failure with errno `error` to make something in the
// C: folder; `renaming` when the failed step was the rename of a complete
// temporary file, which can only miss it because someone took it away.
// The program maps its own failures to make its run's folder there alike.
constexpr HelperExit ExitForWriteError(int error, bool renaming) {
  if (renaming && error == ENOENT) return kHelperTemporaryGone;
  switch (error) {
    case EACCES:
    case EPERM:
      return kHelperNoPermission;
    case EROFS:
      return kHelperReadOnly;
    case ENOSPC:
    case EDQUOT:
      return kHelperDiskFull;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return kHelperNameTaken;
    case ENOENT:
    case ENOTDIR:
      return kHelperNoFolder;
    default:
      return kHelperWriteFailed;
  }
}

}  // namespace helper
