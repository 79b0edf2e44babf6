#include "analysis/common.h"

#include "analysis/AAI.h"
#include "analysis/AllocationModel.h"
#include "analysis/LeftOut.h"
#include "analysis/Measure.h"
#include "analysis/PathList.h"
#include "analysis/Report.h"
#include "analysis/SlackTotals.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/MountedType.h"
#include "platform/NumberFormat.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <cstdint>
#include <new>
#include <optional>
#include <vector>

namespace common {

namespace {

constexpr int kOutOfMemory = 7;

float lastSlackPercent = 0.0F;
float lastSlackBytes = 0.0F;
bool runCompleted = false;
// Whether the last completed run's drive reported a cluster size to rate.
bool lastClusterSizeKnown = true;
// The row whose results the rows show now: -1 before any refresh.
int shownClusterIndex = -1;

// Rows, bars and report for the files measured so far. Returns false when
// the window was closed meanwhile.
// `model`, on an NTFS drive, gives the report's figures instead of the
// plain rounding at the drive's own size; the rows stay plain.
bool Refresh(analysis::AnalysisView& view, const QString& driveSpec, std::int64_t fileCount,
             const analysis::ClusterSize& cluster, const analysis::SlackTotals& totals,
             int ownIndex, const analysis::AllocationTotals* model) {
  shownClusterIndex = cluster.index;
  for (int row = 0; row < analysis::kRowCount; ++row) {
    const auto percent = static_cast<float>(totals.SlackPercent(row));
    view.SetRowPercent(row, analysis::RowCaption(percent), percent);
  }
  if (model == nullptr) {
    view.SetReport(analysis::ReportText(driveSpec, fileCount, totals, ownIndex));
  } else {
    view.SetReport(analysis::ReportText(driveSpec, fileCount,
                                        static_cast<double>(model->ClusterSizes()[0]),
                                        static_cast<double>(model->Net()),
                                        static_cast<double>(model->AllocatedAt(0)),
                                        static_cast<double>(model->SlackAt(0)),
                                        model->SlackPercentAt(0)) +
                   analysis::RecordFilesSentence(model->ResidentFiles()));
  }
  return view.ProcessEvents();
}

// The sizes a run sums: the seven rows in row order, and after them the
// drive's own size when it is none of them.
std::vector<std::uint64_t> RunClusterSizes(const analysis::ClusterSize& cluster) {
  std::vector<std::uint64_t> sizes = analysis::RowClusterSizes();
  if (cluster.bytes > 0 && cluster.index < 0) {
    sizes.push_back(static_cast<std::uint64_t>(cluster.bytes));
  }
  return sizes;
}

// Measures every file found, into `model` too when there is one. Returns
// false when the window was closed.
bool Measure(analysis::AnalysisView& view, const QString& driveSpec,
             const analysis::ClusterSize& cluster, analysis::SlackTotals& totals,
             int ownIndex, analysis::LeftOut& leftOut, analysis::AllocationTotals* model) {
  const analysis::PathList& files = AAI::FoundFiles();
  const std::int64_t count = files.UpperBound();
  // The model needs each file's name: a cursor follows the measuring.
  analysis::PathList::Cursor named(files);
  const bool completed = analysis::MeasureFiles(
      files, leftOut,
      [&](std::int64_t j, const platform::EntryStatus* status) {
        if (status != nullptr) totals.Add(status->length);
        if (status != nullptr && model != nullptr) {
          while (named.Index() < j) named.Next();
          model->AddFile(status->length, analysis::NameUnits(named.HostName()));
        }
        if (j == count || j % 256 == 1) {
          return Refresh(view, driveSpec, count, cluster, totals, ownIndex, model);
        }
        return true;
      });
  if (!completed) return false;
  // Without any file nothing refreshes; the rows would go on showing the
  // previous drive.
  if (count == 0) return Refresh(view, driveSpec, count, cluster, totals, ownIndex, model);
  return true;
}

// Leaves the row marks as they belong to what the rows show: until the
// first refresh of a run, that is the last completed run's.
void RestoreMarks(analysis::AnalysisView& view) {
  for (int row = 0; row < analysis::kRowCount; ++row) {
    view.SetRowHighlighted(row, row == shownClusterIndex);
  }
}

void EndWithError(analysis::AnalysisView& view, const QString& reason, bool marked) {
  view.SetStatusTimerEnabled(false);
  if (marked) RestoreMarks(view);
  SetStatus(view, QStringLiteral("Analyse abgebrochen"));
  platform::MsgBox(QStringLiteral("Die Analyse wurde abgebrochen.\n\n") + reason,
                   platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
  view.SetStartEnabled(true);
  view.SetRatingEnabled(runCompleted);
}

}  // namespace

void SetStatus(analysis::AnalysisView& view, const QString& text) { view.SetStatus(text); }

float LastSlackPercent() { return lastSlackPercent; }
float LastSlackBytes() { return lastSlackBytes; }

void RunAnalysis(analysis::AnalysisView& view, platform::FileSystem& fileSystem,
                 const analysis::ProbeSettings& probeSettings) {
  view.SetStartEnabled(false);
  view.SetRatingEnabled(false);
  bool marked = false;
  try {
    const QString driveSpec = analysis::DriveSpecOf(view.DriveText());
    const analysis::ClusterSize cluster =
        analysis::ProbeClusterSize(driveSpec, view, probeSettings);
    for (int row = 0; row < analysis::kRowCount; ++row) {
      view.SetRowHighlighted(row, row == cluster.index);
    }
    marked = true;

    // The drive's root is opened once; the scan and the measuring reach the
    // tree only through it, so a folder put in its place mid-run is not
    // mixed in.
    const QString drivePath = QZSAMMLUNG2DIVFU::AddBackslash(driveSpec);
    const analysis::RunRoot root(fileSystem, AAI::HostFolder(drivePath));
    root.Check();

    analysis::LeftOut leftOut;
    view.SetStatusTimerEnabled(true);
    AAI::ScanFolder(drivePath, true, true, fileSystem, view, &leftOut, &root);
    view.SetStatusTimerEnabled(false);
    SetStatus(view, QStringLiteral("Speicherbelegung wird analysiert"));

    analysis::SlackTotals totals(RunClusterSizes(cluster));
    const int ownIndex =
        cluster.bytes > 0 ? totals.IndexOf(static_cast<std::uint64_t>(cluster.bytes)) : -1;
    // On NTFS the drive's own figures are what the volume takes: small
    // files in their records, folders' indexes, the records themselves.
    std::optional<analysis::AllocationTotals> model;
    if (ownIndex >= 0 && analysis::FormatOfMount(platform::MountedFileSystemType(
                             root.Descriptor())) == analysis::VolumeFormat::kNtfs) {
      model.emplace(analysis::VolumeFormat::kNtfs,
                    std::vector<std::uint64_t>{static_cast<std::uint64_t>(cluster.bytes)});
      model->AddFoldersOf(AAI::FoundFiles());
    }
    if (!Measure(view, driveSpec, cluster, totals, ownIndex, leftOut,
                 model ? &*model : nullptr)) {
      return;
    }

    lastClusterSizeKnown = ownIndex >= 0;
    lastSlackPercent = 0.0F;
    lastSlackBytes = 0.0F;
    if (model) {
      lastSlackPercent = static_cast<float>(model->SlackPercentAt(0));
      lastSlackBytes = static_cast<float>(model->SlackAt(0));
    } else if (lastClusterSizeKnown) {
      lastSlackPercent = static_cast<float>(totals.SlackPercent(ownIndex));
      lastSlackBytes = static_cast<float>(totals.Slack(ownIndex));
    }
    runCompleted = true;
    SetStatus(view, QStringLiteral("Analyse abgeschlossen") + analysis::LeftOutStatus(leftOut));
    if (!leftOut.Empty()) {
      platform::MsgBox(analysis::LeftOutMessage(leftOut), platform::MessageIcon::kInformation,
                       QString::fromUtf8(product::kTitle));
    }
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

int RatingBand(float slackPercent) {
  // Each band begins right above the previous band's upper limit, so that a
  // value in a gap between two bands gets the verdict of the band above it.
  if (slackPercent <= 7.0F) return 1;
  if (slackPercent <= 25.0F) return 2;
  if (slackPercent <= 40.0F) return 3;
  return 4;
}

QString RatingText(float slackPercent, float slackBytes) {
  const QChar cr(u'\r');
  QString text = QStringLiteral("Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt") +
                 cr + QStringLiteral("von rund ") +
                 platform::FormatNumber(slackPercent, QStringLiteral(" 0.0")) +
                 QStringLiteral(" % auf. Das sind ") +
                 QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(slackBytes)) +
                 QStringLiteral(".") + cr + cr;
  switch (RatingBand(slackPercent)) {
    case 1:
      text += QStringLiteral("Das sind sehr gute Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen nicht nötig.");
      break;
    case 2:
      text += QStringLiteral("Das sind relativ gute Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen nicht unbedingt") + cr +
              QStringLiteral("erforderlich.");
      break;
    case 3:
      text += QStringLiteral("Das sind keine guten Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen dringend zu empfehlen.");
      break;
    default:
      text += QStringLiteral("Das sind extrem schlechte Werte, eine Repartitionierung") + cr +
              QStringLiteral("sollte sofort in Angriff genommen werden!");
      break;
  }
  return text;
}

QString UnratedText() {
  return QStringLiteral("Die Clustergröße des getesteten Laufwerks ist unbekannt;") +
         QChar(u'\r') + QStringLiteral("ohne sie lässt sich der Verschnitt nicht bewerten.");
}

void ShowRating() {
  platform::MsgBox(lastClusterSizeKnown ? RatingText(lastSlackPercent, lastSlackBytes)
                                        : UnratedText(),
                   platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
}

}  // namespace common
