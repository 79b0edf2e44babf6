#pragma once

#include "analysis/AnalysisView.h"
#include "analysis/ClusterProbe.h"
#include "platform/FileSystem.h"

#include <cstdint>

// The window's side of an analysis: what the Start button does around
// analysis::RunAnalysis (the probe, the row marks, refreshes, the status
// line, the buttons, the information boxes) and what Bewertung rates
// afterwards. Form1 holds one; each holds the last run's results of its own.
namespace forms {

class AnalysisSession {
 public:
  // The whole work of the Start button: disables Start and Bewertung,
  // probes the cluster size of the drive chosen in `view`, marks its row,
  // scans the drive with the status timer running into AAI::FoundFiles and
  // AAI::FoundDirs, measures every file found and refreshes rows, bars and
  // report after the first, every 256th and the last file, keeps the
  // last-result values and enables both buttons again. A drive's own size
  // that is none of the seven rows is summed beside them; no row is marked
  // then, and the report and the last-result values speak of that size. A
  // drive that reports no size is measured all the same, with no row marked
  // and a report that says its size is unknown. What the run left out is
  // told in the status line and one information box.
  // Errors end the run with an information box and leave the window idle,
  // Bewertung enabled only when an earlier run of this session completed; a
  // probe whose helper reports failure ends the program. Returns early,
  // without touching the view again, when ProcessEvents reports the window
  // closed. `fileSystem` is what the run scans and measures with.
  void Run(analysis::AnalysisView& view, platform::FileSystem& fileSystem,
           const analysis::ProbeSettings& probeSettings = {});

  // Shows in an information box common::NothingToRateText when the last
  // completed run counted no file, else common::RatingText of the
  // last-result values, or common::UnratedText when the last run's drive
  // reported no cluster size.
  void ShowRating() const;

  // The slack percentage and the slack in bytes at the drive's own cluster
  // size after the last completed run; 0 before the first and after a run
  // on a drive that reports no cluster size.
  float LastSlackPercent() const { return lastSlackPercent_; }
  float LastSlackBytes() const { return lastSlackBytes_; }

 private:
  void EndWithError(analysis::AnalysisView& view, const QString& reason, bool marked) const;

  float lastSlackPercent_ = 0.0F;
  float lastSlackBytes_ = 0.0F;
  bool runCompleted_ = false;
  // Files the last completed run counted, and the names beginning with a
  // dot it left out.
  std::int64_t lastFileCount_ = 0;
  std::int64_t lastDotNames_ = 0;
  // Whether the last completed run's drive reported a cluster size to rate.
  bool lastClusterSizeKnown_ = true;
  // The row whose results the rows show now: -1 before any refresh.
  int shownClusterIndex_ = -1;
};

}  // namespace forms
