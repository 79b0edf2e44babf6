#pragma once

// The helper's exit codes, which the program turns into its messages. When
// the helper can write its result file, the file says everything; these
// codes carry the reason when it cannot.
namespace helper {

enum HelperExit : int {
  kSuccess = 0,
  // The result file holds "QZ" and the reason: the drive cannot be measured.
  kFailureReported = 1,
  // Drive C:, the place of the result file, is not mapped.
  kNoDriveC = 2,
  // The C: folder refuses a new file (permissions).
  kNoPermission = 3,
  // The C: folder lies on a read-only file system.
  kReadOnly = 4,
  // No space (or quota) left for the result file.
  kDiskFull = 5,
  // A folder holds the result file's name.
  kNameTaken = 6,
  // The C: folder does not exist.
  kNoFolder = 7,
  // Any other failure to write the result file (its errno on stderr).
  kWriteFailed = 8,
};

}  // namespace helper
