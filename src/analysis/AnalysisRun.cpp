#include "analysis/AnalysisRun.h"

#include "analysis/AAI.h"
#include "analysis/Measure.h"
#include "analysis/RunRoot.h"
#include "platform/NamePattern.h"
#include "platform/VolumeInfo.h"

#include <algorithm>
#include <utility>

namespace analysis {

namespace {

constexpr std::uint64_t kSectorBytes = 512;

// The volume the run measures is the one the root's descriptor lies on, not
// whatever its path names by now.
RunVolume VolumeOf(const RunRequest& request, const RunRoot& root,
                   platform::FileSystem& fileSystem) {
  RunVolume volume;
  const std::string type = fileSystem.MountedType(root.Descriptor());
  volume.format = FormatOfMount(QByteArrayView(type.data(), static_cast<qsizetype>(type.size())));
  std::uint64_t clusterBytes = 0;
  if (request.ownClusterBytes) {
    clusterBytes = *request.ownClusterBytes;
  } else {
    const platform::VolumeInfo info = platform::QueryVolumeInfo(root.Descriptor(), root.HostPath());
    clusterBytes = info.blockSize;
    volume.volumeBytes = info.blockSize * info.totalBlocks;
  }
  if (clusterBytes == 0) {
    volume.unknownBecause = UnknownCluster::kNotReported;
  } else if (clusterBytes % kSectorBytes != 0) {
    volume.unknownBecause = UnknownCluster::kNotWholeSectors;
  } else {
    volume.clusterBytes = clusterBytes;
    volume.unknownBecause = UnknownCluster::kNone;
  }
  return volume;
}

// The requested sizes, and the volume's own after them when it is none.
std::vector<std::uint64_t> SummedSizes(const RunRequest& request, const RunVolume& volume) {
  std::vector<std::uint64_t> sizes = request.clusterSizes;
  if (volume.clusterBytes != 0 &&
      std::find(sizes.begin(), sizes.end(), volume.clusterBytes) == sizes.end()) {
    sizes.push_back(volume.clusterBytes);
  }
  return sizes;
}

}  // namespace

RunResult RunAnalysis(const RunRequest& request, platform::FileSystem& fileSystem, RunLists lists,
                      RunProgress& progress) {
  RunResult result;
  result.leftOut = LeftOut(request.keptLeftOut);
  lists.files.Reset();
  lists.dirs.Reset();
  // The folder is opened once; the scan, its workers and the measuring reach
  // the tree only through it, so a folder put in its place mid-run is not
  // mixed in.
  const RunRoot root(fileSystem, request.hostPath);
  if (root.Error() != 0) {
    result.rootError = root.Error();
    return result;
  }
  result.volume = VolumeOf(request, root, fileSystem);
  result.totals = SlackTotals(SummedSizes(request, result.volume));
  result.ownIndex =
      result.volume.clusterBytes == 0 ? -1 : result.totals.IndexOf(result.volume.clusterBytes);

  progress.ScanBegins(result.volume);
  // As du, a pattern that matches the argument itself leaves it out whole.
  const std::vector<std::string>& patterns = request.options.excludedNames;
  const bool rootExcluded =
      std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return platform::PathMatches(pattern, request.options.argument);
      });
  const bool scanned = rootExcluded || AAI::ScanTree(
      root, request.winPrefix, request.ignoreRootAccessErrors, request.options, fileSystem,
      lists.files, lists.dirs, result.leftOut,
      [&] { return progress.Scanned(lists.files.UpperBound(), lists.dirs.UpperBound()); });
  result.files = lists.files.UpperBound();
  result.folders = lists.dirs.UpperBound();
  if (!scanned) return result;

  progress.MeasureBegins(result.files, result.leftOut);
  result.completed = MeasureFiles(lists.files, result.leftOut,
                                  [&](std::int64_t index, const platform::EntryStatus* status) {
                                    if (status != nullptr) result.totals.Add(status->length);
                                    return progress.Measured(index, status, result.totals);
                                  });
  return result;
}

}  // namespace analysis
