// The analysis through the window's engine: AAI::ScanFolder fills the found
// lists, then every file is measured here. This file is the one place that
// knows how the engine is driven; the rest of the program sees Analyse().
//
// Not yet served by this engine, so refused or left empty here: names
// beginning with a dot (includeDotNames), other volumes (crossMounts), the
// bytes really occupied on disk (Result::realBytes stays empty), and
// leaving out a folder that cannot be read (the scan stops at the first
// such folder, so the whole target fails).

#include "report/Analyse.h"

#include "analysis/AAI.h"
#include "analysis/AnalysisView.h"
#include "analysis/PathList.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/VolumeInfo.h"

#include <set>
#include <utility>

namespace report {

namespace {

// A window that shows nothing; its one use is to pass the scan's progress on.
class HeadlessView final : public analysis::AnalysisView {
 public:
  explicit HeadlessView(ProgressSink& sink) : sink_(sink) {}

  QString DriveText() const override { return {}; }
  void SetStartEnabled(bool) override {}
  void SetRatingEnabled(bool) override {}
  void SetRowHighlighted(int, bool) override {}
  void SetRowPercent(int, const QString&, float) override {}
  void SetReport(const QString&) override {}
  void SetStatus(const QString&) override {}
  void SetStatusTimerEnabled(bool) override {}
  bool ProcessEvents() override {
    sink_.Update({AAI::FoundFiles().UpperBound(), AAI::FoundDirs().UpperBound(), 0});
    return true;
  }

 private:
  ProgressSink& sink_;
};

void Measure(platform::FileSystem& fileSystem, ProgressSink& sink, Tally& tally) {
  const analysis::PathList& files = AAI::FoundFiles();
  const std::int64_t folders = AAI::FoundDirs().UpperBound();
  std::set<std::pair<std::uint64_t, std::uint64_t>> linkedSeen;
  analysis::PathList::Cursor cursor(files);
  while (cursor.Next()) {
    try {
      const platform::EntryStatus entry =
          fileSystem.QueryEntry(cursor.FolderHostPath(), cursor.HostName());
      const bool firstSight =
          entry.linkCount <= 1 || linkedSeen.emplace(entry.device, entry.inode).second;
      if (firstSight) tally.Add(entry.length);
    } catch (const platform::RuntimeError&) {
      // Gone or unreadable since the scan, as in the window's run.
    }
    if (cursor.Index() % 4096 == 0) sink.Update({files.UpperBound(), folders, cursor.Index()});
  }
}

}  // namespace

Result Analyse(const Request& request, ProgressSink& progress) {
  const std::string& root = request.target.hostPath;
  if (request.includeDotNames || request.crossMounts) {
    progress.Done();
    throw AnalyseError(AnalyseError::Kind::kUnsupported, root,
                       request.includeDotNames ? QStringLiteral("--all")
                                               : QStringLiteral("--cross-mounts"));
  }
  Result result;
  result.target = request.target;
  QString failure;
  try {
    const platform::VolumeInfo volume = platform::QueryVolumeInfo(root);
    if (volume.blockSize == 0) {
      throw platform::RuntimeError(platform::kDeviceUnavailable, QString::fromStdString(root));
    }
    Tally tally(request.clusterSizes, volume.blockSize, Tally::RealBytes::kUnknown);
    HeadlessView view(progress);
    platform::PosixFileSystem fileSystem;
    AAI::ScanFolder(platform::DriveMap::FromEnvironment().ToWinPath(root), true, true, fileSystem,
                    view);
    Measure(fileSystem, progress, tally);
    tally.MoveInto(result);
  } catch (const platform::RuntimeError& error) {
    failure = error.Description();
  }
  // The lists hold every path of the tree; nothing reads them after this.
  AAI::FoundFiles().Reset();
  AAI::FoundDirs().Reset();
  progress.Done();
  if (!failure.isEmpty()) throw AnalyseError(AnalyseError::Kind::kUnreadable, root, failure);
  return result;
}

}  // namespace report
