// The analysis through the window's engine: AAI::ScanTree lists the tree
// into lists of this program's own, analysis::MeasureFiles measures them.
// This file is the one place that knows how the engine is driven; the rest
// of the program sees Analyse().

#include "report/Analyse.h"

#include "analysis/AAI.h"
#include "analysis/AllocationModel.h"
#include "analysis/LeftOut.h"
#include "analysis/Measure.h"
#include "analysis/PathList.h"
#include "analysis/RunRoot.h"
#include "analysis/ScanOptions.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/MountedType.h"
#include "platform/VolumeInfo.h"
#include "report/Accumulator.h"
#include "report/Messages.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <limits>
#include <vector>

namespace report {

namespace {

// Measured files between two progress reports: often enough for a line
// rewritten every 200 ms, rare enough to cost nothing per file.
constexpr std::int64_t kMeasureReportEvery = 4096;

// Tells the sink that the analysis has ended, however it ends.
class DoneOnExit {
 public:
  explicit DoneOnExit(ProgressSink& sink) : sink_(sink) {}
  ~DoneOnExit() { sink_.Done(); }
  DoneOnExit(const DoneOnExit&) = delete;
  DoneOnExit& operator=(const DoneOnExit&) = delete;

 private:
  ProgressSink& sink_;
};

// The volume the walk measures is the one the root's descriptor lies on,
// not whatever its path names by now. Its own cluster size; 0 when the file
// system reports none that is a whole number of sectors (some FUSE file
// systems report 0), as the window's helper judges it.
std::uint64_t VolumeClusterBytes(const analysis::RunRoot& root) {
  const platform::VolumeInfo volume =
      platform::QueryVolumeInfo(root.Descriptor(), root.HostPath());
  return volume.blockSize % 512 == 0 ? volume.blockSize : 0;
}

std::uint64_t VolumeBytes(const analysis::RunRoot& root) {
  const platform::VolumeInfo volume =
      platform::QueryVolumeInfo(root.Descriptor(), root.HostPath());
  return volume.blockSize * volume.totalBlocks;
}

// Running sums of the files directly in one folder.
struct FolderSums {
  std::int64_t files = 0;
  ExactBytes net = 0;
  ExactBytes allocated = 0;
};

// Offers every folder of the walk to the ranking, composing the path only
// of those that can enter it.
void RankFolders(const analysis::PathList& files, const std::vector<FolderSums>& sums,
                 Accumulator& totals) {
  for (std::size_t folder = 0; folder < sums.size(); ++folder) {
    const FolderSums& own = sums[folder];
    const ExactBytes slack = own.allocated - own.net;
    if (own.files == 0 || !totals.WantsFolder(slack)) continue;
    totals.OfferFolder({files.FolderHostPath(static_cast<analysis::PathList::FolderId>(folder)),
                        own.files, own.net, slack});
  }
}

// The Windows path the engine's lists compose their entries after; this
// program never asks for it, but the lists are the window's.
QString WinPrefix(const std::string& root) {
  return QZSAMMLUNG2DIVFU::AddBackslash(platform::DriveMap::FromEnvironment().ToWinPath(root));
}

}  // namespace

Result Analyse(const Request& request, ProgressSink& progress) {
  DoneOnExit done(progress);
  const std::string& root = request.target.hostPath;
  platform::PosixFileSystem fileSystem;
  // The target's folder is opened once, and must open before anything is
  // counted: a target that refuses it is no result with nothing in it. The
  // scan, its worker and the measuring all start from this descriptor.
  const analysis::RunRoot runRoot(fileSystem, root);
  if (runRoot.Error() != 0) throw AnalyseError(root, messages::Reason(runRoot.Error()));

  Result result;
  result.target = request.target;
  analysis::ScanOptions options{request.includeDotNames, request.crossMounts};
  options.excludedNames = request.excludedNames;
  // Every left-out entry is named: a script reading the output must learn
  // each folder missing from the numbers, not only the first few.
  analysis::LeftOut leftOut(std::numeric_limits<std::size_t>::max());
  try {
    Accumulator totals(request, VolumeClusterBytes(runRoot),
                       request.advise && request.volumeBytes == 0 ? VolumeBytes(runRoot) : 0,
                       Tally::RealBytes::kMeasured,
                       analysis::FormatOfMount(
                           platform::MountedFileSystemType(runRoot.Descriptor())));
    analysis::PathList files;
    analysis::PathList dirs;
    AAI::ScanTree(runRoot, WinPrefix(root), true, options, fileSystem, files, dirs, leftOut,
                  [&] {
                    progress.Update({files.UpperBound(), dirs.UpperBound(), 0});
                    return true;
                  });
    const std::int64_t found = files.UpperBound();
    const std::int64_t folders = dirs.UpperBound();
    // The ranking follows the list in step with the measuring, which hands
    // over every entry in list order, and sums per folder only.
    std::vector<FolderSums> sums(totals.RanksFolders() ? files.FolderCount() : 0);
    analysis::PathList::Cursor cursor(files);
    const auto addToFolder = [&](std::int64_t index, const platform::EntryStatus* status) {
      while (cursor.Index() < index) cursor.Next();
      FolderSums& own = sums[cursor.Folder()];
      ++own.files;
      if (status == nullptr || status->length <= 0) return;
      own.net += static_cast<std::uint64_t>(status->length);
      own.allocated += totals.AllocatedAtTop(status->length);
    };
    // The model needs each file's name: a cursor follows the measuring.
    analysis::PathList::Cursor named(files);
    const auto measured = [&](std::int64_t index, const platform::EntryStatus* status) {
      if (status != nullptr && totals.WantsNames()) {
        while (named.Index() < index) named.Next();
        totals.AddFile(status->length, status->diskBytes, named.HostName());
      } else if (status != nullptr) {
        totals.AddFile(status->length, status->diskBytes);
      }
      if (!sums.empty()) addToFolder(index, status);
      if (index % kMeasureReportEvery == 0) progress.Update({found, folders, index});
      return true;
    };
    analysis::MeasureFiles(files, leftOut, measured);
    RankFolders(files, sums, totals);
    totals.AddFoldersOf(files);
    totals.MoveInto(result, true);
    result.found = found;
  } catch (const platform::RuntimeError& error) {
    // The root's listing failed after it opened, or its volume cannot be
    // asked, or the lists outgrew what they can hold.
    throw AnalyseError(root, error.Description());
  }
  for (const analysis::LeftOut::Entry& entry : leftOut.First()) {
    result.leftOut.push_back({entry.hostPath, messages::Reason(entry.error)});
  }
  return result;
}

}  // namespace report
