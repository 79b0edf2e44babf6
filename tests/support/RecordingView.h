#pragma once

#include "analysis/AnalysisView.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace testsupport {

// An AnalysisView that records every call in order and keeps the state a
// window would show, for the engine's tests.
class RecordingView final : public analysis::AnalysisView {
 public:
  // Called at each ProcessEvents with its 1-based number; its result is
  // ProcessEvents' result. Tests use it to act in mid-run (delete a file,
  // look at the lists) or to report the window closed.
  using EventsHook = std::function<bool(int call)>;

  explicit RecordingView(QString driveText = QStringLiteral("c: [SYSTEM]"));

  void SetDriveText(const QString& text) { driveText_ = text; }
  void SetEventsHook(EventsHook hook) { hook_ = std::move(hook); }

  // Every call, one line each: "DriveText", "SetStartEnabled 0",
  // "SetRatingEnabled 1", "SetRowHighlighted 3 1", "SetRowPercent 3 | 51,2 % | 51.2",
  // "SetReport <text>", "SetStatus <text>", "SetStatusTimerEnabled 1",
  // "ProcessEvents". Calls made after ProcessEvents returned false are
  // recorded with the prefix "AFTER CLOSE ".
  const QStringList& Calls() const { return calls_; }
  // The calls whose line begins with `name` followed by a blank or the end.
  QStringList CallsNamed(const QString& name) const;
  // How many calls came after ProcessEvents returned false.
  int CallsAfterClose() const { return callsAfterClose_; }
  int ProcessEventsCount() const { return processEvents_; }

  // The state as the window would show it now.
  bool StartEnabled() const { return startEnabled_; }
  bool RatingEnabled() const { return ratingEnabled_; }
  bool TimerEnabled() const { return timerEnabled_; }
  bool RowHighlighted(int row) const { return highlighted_.at(row); }
  const QString& RowCaption(int row) const { return captions_.at(row); }
  float RowBar(int row) const { return bars_.at(row); }
  const QString& Report() const { return report_; }
  const QString& Status() const { return status_; }
  // Every report text set, in order.
  const QStringList& Reports() const { return reports_; }

  QString DriveText() const override;
  void SetStartEnabled(bool enabled) override;
  void SetRatingEnabled(bool enabled) override;
  void SetRowHighlighted(int row, bool highlighted) override;
  void SetRowPercent(int row, const QString& caption, float barValue) override;
  void SetReport(const QString& text) override;
  void SetStatus(const QString& text) override;
  void SetStatusTimerEnabled(bool enabled) override;
  bool ProcessEvents() override;

 private:
  void Record(const QString& line) const;

  QString driveText_;
  EventsHook hook_;
  mutable QStringList calls_;
  mutable int callsAfterClose_ = 0;
  bool closed_ = false;
  int processEvents_ = 0;
  bool startEnabled_ = true;
  bool ratingEnabled_ = false;
  bool timerEnabled_ = false;
  std::array<bool, 7> highlighted_{};
  std::array<QString, 7> captions_;
  std::array<float, 7> bars_{};
  QString report_;
  QString status_;
  QStringList reports_;
};

}  // namespace testsupport
