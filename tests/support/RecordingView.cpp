/*
 * Implements each AnalysisView call by first logging one text line through Record and then storing
 * the value a window would display. ProcessEvents counts its calls and asks the optional hook
 * whether the window stays open. After the first false, every later call is still performed but
 * logged with the "AFTER CLOSE " prefix and counted, so tests can spot work done after closing.
 */
#include "support/RecordingView.h"

namespace testsupport {

RecordingView::RecordingView(QString driveText) : driveText_(std::move(driveText)) {}

QStringList RecordingView::CallsNamed(const QString& name) const {
  QStringList found;
  for (const QString& call : calls_) {
    // Requiring a blank after the name keeps prefixes apart: CallsNamed("SetStatus") does not pick
    // up "SetStatusTimerEnabled 1".
    if (call == name || call.startsWith(name + QLatin1Char(' '))) found.append(call);
  }
  return found;
}

// Record is const so that the const DriveText can log too, which is why the call log and counter
// are mutable.
void RecordingView::Record(const QString& line) const {
  if (closed_) {
    ++callsAfterClose_;
    calls_.append(QStringLiteral("AFTER CLOSE ") + line);
  } else {
    calls_.append(line);
  }
}

QString RecordingView::DriveText() const {
  Record(QStringLiteral("DriveText"));
  return driveText_;
}

void RecordingView::SetStartEnabled(bool enabled) {
  Record(QStringLiteral("SetStartEnabled %1").arg(int(enabled)));
  startEnabled_ = enabled;
}

void RecordingView::SetRatingEnabled(bool enabled) {
  Record(QStringLiteral("SetRatingEnabled %1").arg(int(enabled)));
  ratingEnabled_ = enabled;
}

void RecordingView::SetRowHighlighted(int row, bool highlighted) {
  Record(QStringLiteral("SetRowHighlighted %1 %2").arg(row).arg(int(highlighted)));
  // The arrays hold seven rows, so .at throws std::out_of_range for any row outside 0 to 6 instead
  // of writing past them.
  highlighted_.at(row) = highlighted;
}

void RecordingView::SetRowPercent(int row, const QString& caption, float barValue) {
  // For example, row 3 with "51,2 %" and 51.2 is logged as "SetRowPercent 3 | 51,2 % | 51.2".
  Record(QStringLiteral("SetRowPercent %1 | %2 | %3").arg(row).arg(caption).arg(barValue));
  captions_.at(row) = caption;
  bars_.at(row) = barValue;
}

void RecordingView::SetReport(const QString& text) {
  Record(QStringLiteral("SetReport ") + text);
  report_ = text;
  reports_.append(text);
}

void RecordingView::SetStatus(const QString& text) {
  Record(QStringLiteral("SetStatus ") + text);
  status_ = text;
}

void RecordingView::SetStatusTimerEnabled(bool enabled) {
  Record(QStringLiteral("SetStatusTimerEnabled %1").arg(int(enabled)));
  timerEnabled_ = enabled;
}

bool RecordingView::ProcessEvents() {
  Record(QStringLiteral("ProcessEvents"));
  ++processEvents_;
  // Without a hook the window always stays open. The hook receives the 1-based number of this
  // call.
  const bool open = hook_ ? hook_(processEvents_) : true;
  // closed_ is never reset, so one false marks every later call.
  if (!open) closed_ = true;
  return open;
}

}  // namespace testsupport
