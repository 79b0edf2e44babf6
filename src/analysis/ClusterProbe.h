#pragma once

#include "analysis/AnalysisView.h"
#include "platform/Drives.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace analysis {

// The helper's file name in the program's folder, and its result file.
inline constexpr char kHelperName[] = "__7303__.com";
inline constexpr char kResultFile[] = "c:\\__7303__.tmp";
// The longest result file read; the record has 44 bytes, a failure a line.
inline constexpr qsizetype kMaxResultBytes = 4096;

// How the probe reaches its helper; the defaults are the program's own.
struct ProbeSettings {
  // Windows path of the helper; empty means AppPath() + kHelperName.
  QString helperPath;
  // How long to wait for the result file before giving up.
  std::chrono::milliseconds timeout{30000};
  // Pause between two looks for the result file, with events processed.
  std::chrono::milliseconds pollInterval{10};
  // The drive map the window shows, handed to the helper so that it
  // measures that very drive; nullptr means DriveMap::FromEnvironment().
  // Not owned; it must outlive the probe.
  const platform::DriveMap* drives = nullptr;
};

// The drive's cluster size in bytes and its row, 0 (512 bytes) to 6 (32 KB).
// Any multiple of 512 up to the 32-bit range is a size (exFAT's go to
// 32 MB); one that is none of the rows has index -1. Bytes 0 (and index -1)
// say that the drive reports no cluster size.
struct ClusterSize {
  std::int32_t bytes = 0;
  std::int32_t index = -1;
};

// The drive designator of a drive list entry: upper-cased, cut at the first
// blank ("c: [SYSTEM]" gives "C:").
QString DriveSpecOf(const QString& driveListEntry);

// Removes the user's left-over temporary files of the helper and an earlier
// result file in the C: folder, starts the helper with `driveSpec` as its
// one argument and the drive map in its environment, waits for the result
// file (processing events), reads and deletes it and decodes the cluster
// size. Only a file born of this run counts: a regular file of the user's
// with one link, born after the helper was started. When the file begins
// with "QZ", shows the failure message and ends the program. Throws
// RuntimeError with a German description of the reason when C: is not
// mapped (naming the map's problems) or its folder is missing, an earlier
// result cannot be removed (a folder, a read-only volume, another user's
// file), the helper cannot be started, ends without writing the result
// file (its exit code told as the reason: no permission, read-only, disk
// full, its temporary file taken away, ...), does not answer in time,
// leaves a file that is not this run's or longer than kMaxResultBytes, or
// its record is shorter than 8 bytes, gives a sector count below 1 (other
// than the helper's record for a volume without a cluster size) or a size
// beyond the 32-bit range. Host paths in
// the messages are Linux paths. Throws RunCancelled when ProcessEvents
// reports the window closed during the wait. However it returns or throws,
// the helper's whole process group has been ended (SIGTERM, then SIGKILL)
// and the helper reaped, and neither the result file nor a temporary file
// of the helper's is left in the C: folder.
ClusterSize ProbeClusterSize(const QString& driveSpec, AnalysisView& view,
                             const ProbeSettings& settings = {});

}  // namespace analysis
