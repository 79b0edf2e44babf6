#pragma once

#include "analysis/AnalysisView.h"
#include "analysis/ClusterProbe.h"
#include "forms/AnalysisSession.h"
#include "forms/Form1Layout.h"
#include "platform/FileSystem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The program's main window: the drive choice, the seven result rows, the
// report, the buttons, the maker's banner and the status line.
//
// Every control carries its name as its Qt object name. Members of an
// indexed group are named with their index in brackets: "Command1(0)" to
// "Command1(4)", "SizeLBL(0)" to "SizeLBL(6)", "PrzLBL(0)" to "PrzLBL(6)",
// "SLB(0)" to "SLB(6)". The single text panel of the status bar "SBar" is
// the label "SBar.Panel1" inside it. The others are "Frame1", "Label1",
// "DriveList", "StatusTimer", "Frame2", "ReportLBL" (a forms::ReportLabel),
// "Image1" and "Image2" (forms::Banner).
//
// The whole twips layout scales with the desktop's font size (never below
// the design, and only as far as the screen has room: forms::LayoutScale),
// its text in proportion (forms::DesignFont). Return presses a focused
// button, as Space does; Tab reaches the report after the buttons.
// Assistive technology sees a frame whose bars are named by their rows
// ("Verschnitt bei 512 Byte"), the drive's own size described as such, and
// a status line whose changes it is told of.
//
// Every handler reports a run-time error that reaches it in an information
// box and leaves the window usable; a program end passes through.
class Form1 : public QWidget, public analysis::AnalysisView {
  Q_OBJECT

 public:
  // Milliseconds from any fixed start, never decreasing.
  using EventClock = std::function<qint64()>;

  // Builds the window with all its controls, not yet shown. The drive list
  // holds the drives of the drive map in force, the one holding the current
  // folder selected. `fileSystem`, when given, is what the analysis scans
  // and measures with; it is not owned and must outlive the window. Without
  // it the window uses the real file system. `probeSettings` says how the
  // run reaches its helper program. `eventClock`, when given, is the time
  // ProcessEvents spaces its rounds by instead of the system's monotonic
  // clock.
  explicit Form1(platform::FileSystem* fileSystem = nullptr,
                 analysis::ProbeSettings probeSettings = {}, EventClock eventClock = {});
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // The load handler, called once after construction: fills in the initial
  // texts, hides the magazine banner, shows the window with its frame
  // centred on the screen and inside its available area (placed again once
  // the window manager has framed it) and refuses Windows 2000 and later
  // with a stop message and the program's end. An error before the window
  // appears still leaves it shown.
  void Load();

  // The click handler of the button group: 0 Start, 1 Ende (closes this
  // window and the info dialog, so that the program ends), 2 Info, 3 Hilfe,
  // 4 Bewertung; any other index does nothing. Runs whether or not the
  // button is enabled: the disabled button itself delivers no click.
  void Command1Click(std::int16_t index);
  // Click on the maker's banner: opens the maker's web site.
  void Image1Click();
  // Click on the (hidden) magazine banner: opens the magazine's web site.
  void Image2Click();
  // Tick of the status timer: shows the number of files the scan has found.
  void StatusTimerTick();

  // analysis::AnalysisView. Rows outside 0 to 6 are ignored. A call that
  // would leave a control as it is does not touch it, so that a refresh
  // costs no more than what it changes.
  QString DriveText() const override;
  // Start disabled while it holds the focus gets the focus back when it is
  // enabled again, unless the user has moved it meanwhile. Enabling it (a
  // run has ended) tells assistive technology of the report's new text.
  void SetStartEnabled(bool enabled) override;
  void SetRatingEnabled(bool enabled) override;
  // A highlighted row's captions are red and bold (a red of at least 4.5:1
  // against the window's background, darker or lighter than pure red as the
  // palette needs), and its bar and captions
  // are described to assistive technology as "Clustergröße des Laufwerks".
  void SetRowHighlighted(int row, bool highlighted) override;
  // The bar shows `barValue` rounded and limited to 0 to 100.
  void SetRowPercent(int row, const QString& caption, float barValue) override;
  // The label shows forms::ReportLabel::DisplayCopy of `text`; Report()
  // gives `text` back exactly.
  void SetReport(const QString& text) override;
  const QString& Report() const;
  // Assistive technology is told of each change as a text update of the
  // status line ("Statuszeile").
  void SetStatus(const QString& text) override;
  void SetStatusTimerEnabled(bool enabled) override;
  // Processes pending events, once more than kEventSpacingMs have passed
  // since it last did (always the first time): a run yields
  // after every folder, thousands of times a second, and each round of the
  // event loop asks the display server for news. False once the window has
  // been closed, which ends a run in progress. The window is never deleted
  // on close, so a run that is still on the stack can return safely.
  bool ProcessEvents() override;
  // How long a run's yields go at most without handling events, beyond the
  // time between two yields (one folder's listing).
  static constexpr int kEventSpacingMs = 10;

  // The runs of Start and what Bewertung rates: the last completed run's
  // results.
  const forms::AnalysisSession& Session() const { return session_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A new palette (the desktop's theme changed) repaints the rows' captions;
  // an activation shows the focus frame (forms::ShowFocusFrame).
  void changeEvent(QEvent* event) override;

 private:
  static constexpr int kRows = forms::Form1Controls::kRows;

  void LoadSteps();
  // Gives row `row`'s captions their colour: a red readable on the window's
  // background when the row is highlighted, the window's text colour else.
  void PaintRow(int row);

  std::unique_ptr<platform::FileSystem> ownFileSystem_;
  platform::FileSystem& fileSystem_;
  analysis::ProbeSettings probeSettings_;
  forms::AnalysisSession session_;
  bool closed_ = false;
  EventClock eventClock_;
  // When the events were last processed; none before the first time.
  std::optional<qint64> lastEventsMs_;

  forms::Form1Controls c_;
  // Whether row i is painted red, as last set.
  std::array<bool, kRows> highlighted_{};
  // Where the focus went when Start was disabled while it held the focus.
  QPointer<QWidget> focusWhileDisabled_;
};
