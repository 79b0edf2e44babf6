#include "forms/AnalysisSession.h"

#include "analysis/AAI.h"
#include "analysis/AllocationModel.h"
#include "analysis/AnalysisRun.h"
#include "analysis/LeftOut.h"
#include "analysis/Report.h"
#include "analysis/RunRoot.h"
#include "analysis/SlackTotals.h"
#include "analysis/common.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

namespace forms {

namespace {

constexpr int kOutOfMemory = 7;

void Inform(const QString& text) {
  platform::MsgBox(text, platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
}

// Shows a run's progress in the window: the status timer while the scan
// lists, rows, bars and report after the first, every 256th and the last
// file measured.
class WindowProgress final : public analysis::RunProgress {
 public:
  // `shownIndex` is the session's note of the row whose results the rows
  // show, set to `rowIndex` at each refresh.
  // `files` is the list the run fills.
  WindowProgress(analysis::AnalysisView& view, const QString& driveSpec, int& shownIndex,
                 int rowIndex, const analysis::PathList& files)
      : view_(view),
        driveSpec_(driveSpec),
        shownIndex_(shownIndex),
        rowIndex_(rowIndex),
        files_(files),
        named_(files) {}

  void ScanBegins(const analysis::RunVolume& volume) override {
    ownBytes_ = volume.clusterBytes;
    format_ = volume.format;
    view_.SetStatusTimerEnabled(true);
  }
  bool Scanned(std::int64_t, std::int64_t) override { return view_.ProcessEvents(); }
  void MeasureBegins(std::int64_t files, const analysis::LeftOut& scanned) override {
    found_ = files;
    dotNames_ = scanned.DotNames();
    // On a file system the model knows, the drive's own figures are what
    // the volume takes: folders' clusters, and on NTFS small files in their
    // records and the records themselves.
    if (format_ != analysis::VolumeFormat::kOther && ownBytes_ != 0) {
      model_.emplace(format_, std::vector<std::uint64_t>{ownBytes_});
      model_->AddFoldersOf(files_);
    }
    view_.SetStatusTimerEnabled(false);
    common::SetStatus(view_, QStringLiteral("Speicherbelegung wird analysiert"));
  }
  bool Measured(std::int64_t index, const platform::EntryStatus* status,
                const analysis::SlackTotals& totals) override {
    if (status != nullptr && model_) {
      // NTFS keeps a file in its record by the length of its name too: a
      // cursor follows the measuring there.
      std::uint32_t units = 0;
      if (format_ == analysis::VolumeFormat::kNtfs) {
        while (named_.Index() < index) named_.Next();
        units = analysis::NameUnits(named_.HostName());
      }
      model_->AddFile(status->length, units);
    }
    if (index == found_ || index % 256 == 1) return Refresh(totals);
    return true;
  }

  // Rows, bars and report for the files measured so far. Returns false
  // when the window was closed meanwhile.
  bool Refresh(const analysis::SlackTotals& totals) {
    shownIndex_ = rowIndex_;
    for (int row = 0; row < analysis::kRowCount; ++row) {
      const auto percent = static_cast<float>(totals.SlackPercent(row));
      view_.SetRowPercent(row, analysis::RowCaption(percent), percent);
    }
    const int ownIndex = ownBytes_ == 0 ? -1 : totals.IndexOf(ownBytes_);
    QString report;
    if (model_) {
      report = analysis::ReportText(driveSpec_, found_,
                                    static_cast<double>(model_->ClusterSizes()[0]),
                                    static_cast<double>(model_->Net()),
                                    static_cast<double>(model_->AllocatedAt(0)),
                                    static_cast<double>(model_->SlackAt(0)),
                                    model_->SlackPercentAt(0));
      if (format_ == analysis::VolumeFormat::kNtfs) {
        report += analysis::RecordFilesSentence(model_->ResidentFiles());
      }
    } else {
      report = analysis::ReportText(driveSpec_, found_, totals, ownIndex);
    }
    view_.SetReport(report + analysis::DotNamesNote(dotNames_));
    return view_.ProcessEvents();
  }

  // The allocation of files and folders at the drive's own size, on a file
  // system the model knows; empty on any other.
  const std::optional<analysis::AllocationTotals>& Model() const { return model_; }

 private:
  analysis::AnalysisView& view_;
  const QString& driveSpec_;
  int& shownIndex_;
  int rowIndex_;
  const analysis::PathList& files_;
  analysis::PathList::Cursor named_;
  std::uint64_t ownBytes_ = 0;
  analysis::VolumeFormat format_ = analysis::VolumeFormat::kOther;
  std::optional<analysis::AllocationTotals> model_;
  std::int64_t found_ = 0;
  std::int64_t dotNames_ = 0;
};

}  // namespace

void AnalysisSession::Run(analysis::AnalysisView& view, platform::FileSystem& fileSystem,
                          const analysis::ProbeSettings& probeSettings) {
  view.SetStartEnabled(false);
  view.SetRatingEnabled(false);
  bool marked = false;
  try {
    const QString driveSpec = analysis::DriveSpecOf(view.DriveText());
    const analysis::ProbeResult probe = analysis::ProbeClusterSize(driveSpec, view, probeSettings);
    if (probe.driveFailed) {
      platform::MsgBox(analysis::FailureMessage(), platform::MessageIcon::kStop,
                       QString::fromUtf8(product::kTitle));
      platform::EndProgram(analysis::kFailureExitCode);
    }
    const analysis::ClusterSize cluster = probe.size;
    for (int row = 0; row < analysis::kRowCount; ++row) {
      view.SetRowHighlighted(row, row == cluster.index);
    }
    marked = true;

    // The window names drives; the run walks host folders. The drive's
    // Windows path is made here and handed on only for the lists' entries.
    const QString drivePath = QZSAMMLUNG2DIVFU::AddBackslash(driveSpec);
    analysis::RunRequest request;
    request.hostPath = AAI::HostFolder(drivePath);
    request.winPrefix = drivePath;
    request.clusterSizes = analysis::RowClusterSizes();
    request.ownClusterBytes = static_cast<std::uint64_t>(cluster.bytes);

    WindowProgress progress(view, driveSpec, shownClusterIndex_, cluster.index,
                            AAI::FoundFiles());
    const analysis::RunResult result =
        analysis::RunAnalysis(request, fileSystem, {AAI::FoundFiles(), AAI::FoundDirs()}, progress);
    if (result.rootError != 0) analysis::ThrowForRoot(result.rootError, request.hostPath);
    if (!result.completed) return;
    // Without any file nothing refreshed; the rows would go on showing the
    // previous drive.
    if (result.files == 0 && !progress.Refresh(result.totals)) return;

    lastClusterSizeKnown_ = result.ownIndex >= 0;
    lastSlackPercent_ = 0.0F;
    lastSlackBytes_ = 0.0F;
    if (const auto& model = progress.Model()) {
      lastSlackPercent_ = static_cast<float>(model->SlackPercentAt(0));
      lastSlackBytes_ = static_cast<float>(model->SlackAt(0));
    } else if (lastClusterSizeKnown_) {
      lastSlackPercent_ = static_cast<float>(result.totals.SlackPercent(result.ownIndex));
      lastSlackBytes_ = static_cast<float>(result.totals.Slack(result.ownIndex));
    }
    lastFileCount_ = result.files;
    lastDotNames_ = result.leftOut.DotNames();
    runCompleted_ = true;
    common::SetStatus(
        view, QStringLiteral("Analyse abgeschlossen") + analysis::LeftOutStatus(result.leftOut));
    if (!result.leftOut.Empty()) Inform(analysis::LeftOutMessage(result.leftOut));
    view.SetStartEnabled(true);
    view.SetRatingEnabled(true);
  } catch (const analysis::RunCancelled&) {
    // The main window is gone; nothing is left to update.
  } catch (const platform::RuntimeError& error) {
    EndWithError(view, error.Description(), marked);
  } catch (const std::bad_alloc&) {
    EndWithError(view, platform::ErrorDescription(kOutOfMemory), marked);
  }
}

void AnalysisSession::EndWithError(analysis::AnalysisView& view, const QString& reason,
                                   bool marked) const {
  view.SetStatusTimerEnabled(false);
  // The row marks belong to what the rows show: until the first refresh of
  // a run, that is the last completed run's.
  if (marked) {
    for (int row = 0; row < analysis::kRowCount; ++row) {
      view.SetRowHighlighted(row, row == shownClusterIndex_);
    }
  }
  common::SetStatus(view, QStringLiteral("Analyse abgebrochen"));
  Inform(QStringLiteral("Die Analyse wurde abgebrochen.\n\n") + reason);
  view.SetStartEnabled(true);
  view.SetRatingEnabled(runCompleted_);
}

void AnalysisSession::ShowRating() const {
  // A slack of 0 % over no data at all would read as a very good result.
  Inform(lastFileCount_ == 0    ? common::NothingToRateText(lastDotNames_)
         : lastClusterSizeKnown_ ? common::RatingText(lastSlackPercent_, lastSlackBytes_)
                                 : common::UnratedText());
}

}  // namespace forms
