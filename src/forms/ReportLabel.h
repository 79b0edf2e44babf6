#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace forms {

// The main window's report text: a fixed-size area whose text wraps at word
// boundaries, with each line break of the text starting a new line. It
// looks like a plain label (with a focus frame while it has the keyboard),
// takes the focus by Tab or a click, and its text can be selected with the
// mouse (drag) or the keyboard (Shift with the arrows, Home and End;
// Ctrl+A), and copied (Ctrl+C, or the context menu, which the menu key and
// Shift+F10 open too).
//
// The report keeps its exact text; what is shown is a copy in which CR LF
// breaks the line and each number stays on one line with its unit. A
// change lays out and repaints only the lines whose text or place changed:
// during a run most of the report stays as it is from one refresh to the
// next, and the shown text follows the report at most about 60 times a
// second, as often as a screen shows it. Assistive technology reads the shown text as the name of a static
// text (see forms::InstallAccessibleInterfaces), and hears of a change when
// the owner calls Announce.
class ReportLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ReportLabel(QWidget* parent);
  ~ReportLabel() override;

  // Shows `report`: at once for every reader below, on screen within
  // kShowInterval. Costs next to nothing, so a run may call it at every
  // refresh.
  void SetReport(const QString& report);

  // Tells assistive technology that the report's name (its shown text, as
  // last set) has changed. The owner calls it when a run ends: a reader
  // that speaks each name change of the focused object then reads the
  // report once, not at every refresh. Nothing else announces a change.
  void Announce();

  // The report as last set, exactly.
  const QString& Report() const { return report_; }

  // The text as shown (DisplayCopy of the report).
  QString ShownText() const;

  // The shown text as the area breaks it into lines, and the height those
  // take; what does not fit the area's height is cut off.
  QStringList WrappedLines() const;
  int LaidOutHeight() const;

  // The selected part of the shown text as it goes to the clipboard: line
  // feeds between lines, plain blanks for the no-break spaces. Empty when
  // nothing is selected.
  QString SelectedText() const;

  // What the area shows for `report`: CR LF and a lone CR as line feeds, a
  // no-break space between a number and its unit ("4 KB", "8,292 GB") and
  // between a unit and the bracket after it ("MB (4,0%)").
  static QString DisplayCopy(const QString& report);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A place in the shown text: a line of the text (between two line feeds)
  // and a character offset in it.
  struct Position {
    int paragraph = 0;
    int offset = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };
  // One line of the text, laid out in one or more wrapped lines.
  struct Paragraph {
    QString text;
    std::unique_ptr<QTextLayout> layout;
    int top = 0;
    int height = 0;
  };

  // How long a changed report may wait before it is laid out and painted.
  static constexpr std::chrono::milliseconds kShowInterval{16};

  // Lays out and schedules the repaint of the report as last set, if the
  // area does not show it yet.
  void CatchUp();
  // This area with the report as last set laid out; for readers that are
  // const to the caller.
  ReportLabel& CaughtUp() const;
  void LayOut(Paragraph& paragraph) const;
  // Lays out every paragraph again (font or width changed).
  void LayOutAll();
  // Where the longest report a run writes, or the report as it is, would be
  // taller than the area in the window's font, shows it in a narrower cut
  // of that font (down to 85 % of its width), or else smaller (down to two
  // thirds): a family wider than the layout was drawn for must not cut off
  // the report's last lines. The font depends on the report and the area
  // alone, and stays the same from one refresh of a run to the next.
  void FitFont();
  Position PositionAt(const QPoint& point) const;
  Position EndPosition() const;
  // `position` moved into the text as it now is.
  Position Clamped(Position position) const;
  // `position` moved `by` wrapped lines down (up when negative), keeping
  // its place along the line as far as the line allows.
  Position LineStep(Position position, int by) const;
  // Below the cursor end of the selection, in the area's coordinates.
  QPoint CursorPoint() const;
  // The context menu (copy, select all) at `globalPosition`; returns when
  // it has closed.
  void ShowMenu(const QPoint& globalPosition);
  // Moves the cursor end of the selection; the anchor stays.
  void Select(Position cursor);
  void SelectAll();
  void CopySelection() const;

  QString report_;
  // The report that paragraphs_ are laid out for.
  QString shownReport_;
  QTimer showTimer_;
  std::vector<Paragraph> paragraphs_;
  Position anchor_;
  Position cursor_;
  // The font the area had before FitFont first chose one.
  std::optional<QFont> baseFont_;
  // The font FitFont chose for the longest report at the area's height.
  std::optional<QFont> longestFont_;
  int longestFontHeight_ = -1;
};

}  // namespace forms
