#pragma once

#include "analysis/AllocationModel.h"
#include "analysis/LeftOut.h"
#include "analysis/PathList.h"
#include "analysis/ScanOptions.h"
#include "analysis/SlackTotals.h"
#include "platform/FileSystem.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// Why a run knows no cluster size of its own for the volume.
enum class UnknownCluster {
  // It knows one.
  kNone,
  // The volume (or whoever measured it for the caller) reports no size;
  // some FUSE file systems report 0.
  kNotReported,
  // The volume reports a size that is not a whole number of 512-byte
  // sectors, which no file system allocates in.
  kNotWholeSectors,
};

// What the volume of a run's folder is, as far as the run knows it before
// it scans.
struct RunVolume {
  // The volume's own cluster size in bytes; 0 when unknown, and then
  // `unknownBecause` says why.
  std::uint64_t clusterBytes = 0;
  UnknownCluster unknownBecause = UnknownCluster::kNotReported;
  // The volume's size in bytes; 0 when the caller gave the cluster size
  // and the volume was not asked.
  std::uint64_t volumeBytes = 0;
  // The file system, as far as the allocation model tells them apart.
  VolumeFormat format = VolumeFormat::kOther;
};

// What one run walks and sums.
struct RunRequest {
  // The absolute host folder to analyse; a link naming it is resolved once,
  // when the run opens it.
  std::string hostPath;
  // The Windows path the lists compose their entries after ("C:\"), for a
  // caller that shows them as such; empty for one that never asks.
  QString winPrefix;
  ScanOptions options;
  // A refused query of an entry of the folder itself is left out silently.
  bool ignoreRootAccessErrors = true;
  // The cluster sizes to sum, each above 0, in this order.
  std::vector<std::uint64_t> clusterSizes;
  // The volume's own cluster size as the caller measured it (0: the volume
  // reports none); unset, the run asks the volume its folder lies on.
  std::optional<std::uint64_t> ownClusterBytes;
  // How many left-out entries keep their path and reason.
  std::size_t keptLeftOut = LeftOut::kKept;
};

// Where a run reports how far it has come, and learns whether to go on.
// The window and the console each implement it; calls come on the thread
// that called RunAnalysis, in the order declared here.
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // The folder is open and its volume known; the scan begins.
  virtual void ScanBegins(const RunVolume& volume) = 0;
  // After each folder listed: the entries found so far. False ends the run.
  virtual bool Scanned(std::int64_t files, std::int64_t folders) = 0;
  // The scan has ended; `files` entries are measured next. `scanned` is
  // what the scan left out (and the names beginning with a dot it skipped).
  virtual void MeasureBegins(std::int64_t files, const LeftOut& scanned) = 0;
  // After each entry measured, in list order (`index` 1 to the files
  // found), with its status (nullptr when it adds nothing, see
  // analysis::FileSink) and the totals so far. False ends the run.
  virtual bool Measured(std::int64_t index, const platform::EntryStatus* status,
                        const SlackTotals& totals) = 0;
};

// The lists a run fills; the caller owns them and may read them during
// and after the run. The run empties both first.
struct RunLists {
  PathList& files;
  PathList& dirs;
};

// What a run yields.
struct RunResult {
  // The errno of a folder that could not be opened; nothing else is set
  // then, and no progress was reported.
  int rootError = 0;
  // False when the progress ended the run; the totals are partial then.
  bool completed = false;
  RunVolume volume;
  // The sums at the requested sizes in their order, followed by the
  // volume's own size when it is known and none of them.
  SlackTotals totals;
  // The totals' index of the volume's own size; -1 when it is unknown.
  int ownIndex = -1;
  // The entries the scan found (a file once per link) and its folders.
  std::int64_t files = 0;
  std::int64_t folders = 0;
  // Everything left out of the totals, and why.
  LeftOut leftOut;
};

// The analysis of one folder tree, for every front end: opens `request`'s
// folder once through `fileSystem`, scans it into `lists` (AAI::ScanTree's
// rules, worker threads and all) and measures every file found, each file
// reached through several links once. Returns with `rootError` set when
// the folder cannot be opened, with `completed` false when `progress`
// stopped it. Throws RuntimeError when the open folder cannot be listed,
// its volume cannot be asked, or the lists outgrow what they can hold; no
// worker is left running and no descriptor of the tree left open.
RunResult RunAnalysis(const RunRequest& request, platform::FileSystem& fileSystem, RunLists lists,
                      RunProgress& progress);

}  // namespace analysis
