#pragma once

// The cluster-size helper's exit codes, which the program turns into its
// messages. When the helper can write its result file, the file says
// everything; these codes carry the reason when it cannot. Both sides
// include this header, so it lives below them.
namespace platform {

enum HelperExit : int {
  kHelperSuccess = 0,
  // The result file holds "QZ" and the reason: the drive cannot be measured.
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

}  // namespace platform
