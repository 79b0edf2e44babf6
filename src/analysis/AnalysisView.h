#pragma once

#include <QString>

namespace analysis {

// What an analysis run needs of the main window. Form1 implements it; the
// tests implement it with a recorder. Rows are 0 to 6, for the cluster sizes
// 512 bytes to 32 KB.
class AnalysisView {
 public:
  virtual ~AnalysisView() = default;

  // The text of the drive list's current entry, such as "c: [/home/me]".
  virtual QString DriveText() const = 0;
  // Enable or disable the Start and the Bewertung button.
  virtual void SetStartEnabled(bool enabled) = 0;
  virtual void SetRatingEnabled(bool enabled) = 0;
  // Paints the size and percentage captions of `row` pure red when
  // `highlighted`, in the window-text colour otherwise.
  virtual void SetRowHighlighted(int row, bool highlighted) = 0;
  // Sets the percentage caption of `row` and its bar's value (0 to 100).
  virtual void SetRowPercent(int row, const QString& caption, float barValue) = 0;
  // Replaces the report text.
  virtual void SetReport(const QString& text) = 0;
  // Replaces the status line.
  virtual void SetStatus(const QString& text) = 0;
  // Switches the status timer, whose ticks show the scan's progress.
  virtual void SetStatusTimerEnabled(bool enabled) = 0;
  // Lets the window system process pending events once. Returns false when
  // the main window has been closed meanwhile: the run then ends.
  virtual bool ProcessEvents() = 0;
};

// Thrown by the scan and the probe when ProcessEvents reports the main window
// closed; RunAnalysis catches it and ends the run without touching the view.
// Deliberately not a std::exception, so that no error handler reports it.
class RunCancelled {};

}  // namespace analysis
