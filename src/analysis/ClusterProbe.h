#pragma once

#include "analysis/AnalysisView.h"
#include "platform/Drives.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace analysis {

// The longest result file read; the record has 44 bytes, a failure a line.
inline constexpr qsizetype kMaxResultBytes = 4096;
// The name of each probe's own folder inside the C: folder, a random
// suffix following.
inline constexpr char kRunFolderPrefix[] = ".__7303__.run.";

// How the probe reaches its helper; the defaults are the program's own.
struct ProbeSettings {
  // Windows path of the helper; empty means AppPath() + kHelperName.
  QString helperPath;
  // How long to wait for the result file before giving up.
  std::chrono::milliseconds timeout{30000};
  // How long the helper may take before the status line says that the
  // drive does not answer (a hung share or FUSE file system); the wait goes
  // on, and "Ende" or closing the window ends it.
  std::chrono::milliseconds slowNotice{3000};
  // Pause between two looks for the result file, with events processed.
  std::chrono::milliseconds pollInterval{10};
  // The clock that timeout and slowNotice are measured by, read at the
  // start and at every look; empty means std::chrono::steady_clock. Tests
  // move time on with it instead of waiting it out.
  std::function<std::chrono::steady_clock::time_point()> clock;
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

// What a probe found: the drive's cluster size, or that the helper could
// not measure the drive (its result begins with "QZ"), which the window
// answers by showing the stop message FailureMessage() and ending the
// program with kFailureExitCode.
struct ProbeResult {
  ClusterSize size;
  bool driveFailed = false;
};

// The stop message for a drive the helper could not measure, and the
// program's exit code after it.
QString FailureMessage();
inline constexpr int kFailureExitCode = 1;

// The status line while the helper waits for drive `driveSpec` ("D:")
// longer than ProbeSettings::slowNotice.
QString SlowDriveText(const QString& driveSpec);

// The drive designator of a drive list entry: upper-cased, cut at the first
// blank ("c: [SYSTEM]" gives "C:").
QString DriveSpecOf(const QString& driveListEntry);

// Makes a folder of this probe's own (mode 0700, kRunFolderPrefix and a
// random suffix) inside the C: folder, on C:'s volume, and starts the helper
// with `driveSpec` as its one argument and in its environment the drive map
// with C: standing for that folder, so that its result file lands there and
// no other probe, window or user can place, replace or remove what this
// probe reads. Waits for the result file (processing events) and reads it
// through the folder's descriptor; as a second line only a regular file of
// the user's with one link, born after the helper was started, counts.
// Before, it removes the folders of the user's earlier probes that were
// killed and the user's temporary files that killed helpers of older
// versions left in the C: folder. Returns the decoded cluster size, or
// driveFailed when the file begins with "QZ". Throws RuntimeError with a
// German description of the reason when C: is not mapped (naming the map's
// problems) or its folder is missing or refuses the probe's folder (no
// permission, read-only, full), the helper cannot be started, ends without
// writing the result file (its exit code told as the reason: no
// permission, read-only, disk full, its temporary file taken away, ...),
// does not answer in time, leaves a file that is not this run's or longer
// than kMaxResultBytes, or its record is shorter than 8 bytes, gives a
// sector count below 1 (other than the helper's record for a volume
// without a cluster size) or a size beyond the 32-bit range. Host paths in
// the messages are Linux paths. Throws RunCancelled when ProcessEvents
// reports the window closed during the wait; tells the wait in the status
// line once it lasts longer than settings.slowNotice. However it returns or throws,
// the helper's whole process group has been ended (SIGTERM, then SIGKILL)
// and the helper reaped, and the probe's folder is gone.
ProbeResult ProbeClusterSize(const QString& driveSpec, AnalysisView& view,
                             const ProbeSettings& settings = {});

}  // namespace analysis
