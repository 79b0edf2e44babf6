// The analysis through the engine's run, analysis::RunAnalysis, which the
// window drives as well: this file adds what only this program sums (the
// bytes files really occupy, the folder ranking, the advice) and reports
// the run's progress to the terminal.

#include "report/Analyse.h"

#include "analysis/AllocationModel.h"
#include "analysis/AnalysisRun.h"
#include "analysis/PathList.h"
#include "analysis/ScanOptions.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/HostNames.h"
#include "report/Accumulator.h"
#include "report/Messages.h"

#include <algorithm>
#include <limits>
#include <optional>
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

// Sums the run's files for this program as the run measures them, and
// passes its progress on to the terminal's sink.
class ConsoleProgress final : public analysis::RunProgress {
 public:
  ConsoleProgress(const Request& request, const analysis::PathList& files, ProgressSink& sink)
      : request_(request), files_(files), cursor_(files), named_(files), sink_(sink) {}

  void ScanBegins(const analysis::RunVolume& volume) override {
    totals_.emplace(request_, volume.clusterBytes,
                    request_.advise && request_.volumeBytes == 0 ? volume.volumeBytes : 0,
                    Tally::RealBytes::kMeasured, volume.format);
  }
  bool Scanned(std::int64_t files, std::int64_t folders) override {
    folders_ = folders;
    sink_.Update({files, folders, 0});
    return true;
  }
  void MeasureBegins(std::int64_t files, const analysis::LeftOut&) override {
    found_ = files;
    // The ranking follows the list in step with the measuring, which hands
    // over every entry in list order, and sums per folder only.
    sums_.assign(totals_->RanksFolders() ? files_.FolderCount() : 0, {});
  }
  bool Measured(std::int64_t index, const platform::EntryStatus* status,
                const analysis::SlackTotals&) override {
    if (status != nullptr && totals_->WantsNames()) {
      // The model needs each file's name: a cursor follows the measuring.
      while (named_.Index() < index) named_.Next();
      totals_->AddFile(status->length, status->diskBytes, named_.HostName());
    } else if (status != nullptr) {
      totals_->AddFile(status->length, status->diskBytes);
    }
    if (!sums_.empty()) AddToFolder(index, status);
    if (index % kMeasureReportEvery == 0) sink_.Update({found_, folders_, index});
    return true;
  }

  // Ranks the folders and adds their own allocation, and moves everything
  // summed into `result`.
  void MoveInto(Result& result) {
    RankFolders(files_, sums_, *totals_);
    totals_->AddFoldersOf(files_);
    totals_->MoveInto(result, true);
  }

 private:
  void AddToFolder(std::int64_t index, const platform::EntryStatus* status) {
    while (cursor_.Index() < index) cursor_.Next();
    FolderSums& own = sums_[cursor_.Folder()];
    ++own.files;
    if (status == nullptr || status->length <= 0) return;
    own.net += static_cast<std::uint64_t>(status->length);
    own.allocated += totals_->AllocatedAtTop(status->length);
  }

  const Request& request_;
  const analysis::PathList& files_;
  analysis::PathList::Cursor cursor_;
  analysis::PathList::Cursor named_;
  ProgressSink& sink_;
  std::optional<Accumulator> totals_;
  std::vector<FolderSums> sums_;
  std::int64_t found_ = 0;
  std::int64_t folders_ = 0;
};

// The path of `target` that --exclude patterns are matched from, as du
// matches them from its argument: the argument as given, a drive's host
// folder for a drive.
std::string ExcludeArgument(const Target& target) {
  const QString& given = target.given;
  const bool drive = given.size() >= 2 && given.size() <= 3 && given[1] == u':' &&
                     given[0].isLetter();
  return drive ? target.hostPath : platform::ArgumentBytes(given);
}

}  // namespace

Result Analyse(const Request& request, ProgressSink& progress) {
  DoneOnExit done(progress);
  const std::string& root = request.target.hostPath;
  platform::PosixFileSystem fileSystem;
  analysis::RunRequest run;
  run.hostPath = root;
  run.options = {request.includeDotNames, request.crossMounts};
  run.options.excludedNames = request.excludedNames;
  run.options.argument = ExcludeArgument(request.target);
  // Every left-out entry is named: a script reading the output must learn
  // each folder missing from the numbers, not only the first few.
  run.keptLeftOut = std::numeric_limits<std::size_t>::max();
  analysis::PathList files;
  analysis::PathList dirs;
  ConsoleProgress sums(request, files, progress);
  Result result;
  result.target = request.target;
  try {
    const analysis::RunResult outcome =
        analysis::RunAnalysis(run, fileSystem, {files, dirs}, sums);
    // The target's folder must open before anything is counted: a target
    // that refuses it is no result with nothing in it.
    if (outcome.rootError != 0) throw AnalyseError(root, messages::Reason(outcome.rootError));
    sums.MoveInto(result);
    result.found = outcome.files;
    for (const analysis::LeftOut::Entry& entry : outcome.leftOut.First()) {
      result.leftOut.push_back(
          {entry.hostPath, QString::fromStdString(analysis::ReasonCode(entry.error))});
    }
  } catch (const platform::RuntimeError& error) {
    // The root's listing failed after it opened, or its volume cannot be
    // asked, or the lists outgrew what they can hold.
    throw AnalyseError(root, error.Description());
  }
  return result;
}

}  // namespace report
