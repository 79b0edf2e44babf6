/*
 * Shows a report as selectable, read-only text with one QTextLayout per paragraph, and shrinks its
 * font until the report fits. SetReport only stores the text and starts a single-shot timer.
 * CatchUp runs from that timer and first in every reader, paint and input handler: it splits the
 * report, lays out only changed paragraphs, repaints their old and new places and refits the font.
 * A selection is anchor_ and cursor_, each a paragraph and an offset, kept inside the text by
 * Clamped. FitFont's setFont comes back through changeEvent, which lays every paragraph out again.
 */
#include "forms/ReportLabel.h"

#include "forms/Accessibility.h"
#include "forms/ReportFont.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace forms {

// One empty paragraph exists from the start, so paragraphs_[0] and paragraphs_.back() are valid
// before any report.
ReportLabel::ReportLabel(QWidget* parent) : QWidget(parent) {
  InstallAccessibleInterfaces();
  // Tab and a click both give the keyboard to the selection.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // Single-shot and not restarted while it runs, so reports set in quick succession are laid out
  // at most once per kShowInterval.
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kShowInterval);
  connect(&showTimer_, &QTimer::timeout, this, &ReportLabel::CatchUp);
  paragraphs_.resize(1);
  LayOut(paragraphs_[0]);
}

ReportLabel::~ReportLabel() = default;

// Line breaks become line feeds (CR LF first, else it would make two breaks), then the blank
// between a number and its unit, and between a unit and an opening parenthesis, becomes a no-break
// space; "1023,999 GB (100,0%)" keeps all three parts on one line.
QString ReportLabel::DisplayCopy(const QString& report) {
  static const QRegularExpression numberAndUnit(QStringLiteral(
      "(?<=\\d) (?=(?:Byte|KB|MB|GB|TB)\\b)|(?<=\\bByte|\\bKB|\\bMB|\\bGB|\\bTB) (?=\\()"));
  QString shown = report;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  shown.replace(numberAndUnit, QString(QChar::Nbsp));
  return shown;
}

void ReportLabel::SetReport(const QString& report) {
  // An unchanged report neither starts the timer nor marks anything for repainting.
  if (report == report_) return;
  report_ = report;
  // A run replaces the report thousands of times a second; laying it out
  // and painting it more often than a screen shows frames is wasted work.
  if (!showTimer_.isActive()) showTimer_.start();
}

void ReportLabel::CatchUp() {
  // Returns at once when the layout already matches the last SetReport, which keeps the many calls
  // from readers and handlers cheap.
  if (shownReport_ == report_) return;
  shownReport_ = report_;
  const QStringList texts = DisplayCopy(report_).split(QLatin1Char('\n'));

  // Repaint where a line changed its text or its place, before and after.
  QRegion dirty;
  // The old count and bottom are read before the resize drops or adds paragraphs; split always
  // yields at least one text, so back() stays valid.
  const int oldCount = static_cast<int>(paragraphs_.size());
  const int oldBottom = paragraphs_.back().top + paragraphs_.back().height;
  paragraphs_.resize(texts.size());
  int top = 0;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    Paragraph& paragraph = paragraphs_[i];
    const bool known = i < oldCount;
    const QRect before(0, paragraph.top, width(), paragraph.height);
    // A new or changed paragraph is laid out again; an unchanged one at its old top costs nothing;
    // an unchanged one pushed up or down is only repainted at both places, as when the paragraph
    // above grows from one line to two.
    if (!known || paragraph.text != texts[i]) {
      paragraph.text = texts[i];
      LayOut(paragraph);
    } else if (paragraph.top == top) {
      top += paragraph.height;
      continue;
    }
    paragraph.top = top;
    top += paragraph.height;
    // A new paragraph had no earlier place to clear.
    if (known) dirty += before;
    dirty += QRect(0, paragraph.top, width(), paragraph.height);
  }
  // A shorter report leaves stale lines below its new end, which are cleared down to the old
  // bottom.
  if (oldBottom > top) dirty += QRect(0, top, width(), oldBottom - top);

  // Positions past the new text move to its end, so that a cursor at paragraph 3 of a report now
  // two paragraphs long ends at EndPosition().
  anchor_ = Clamped(anchor_);
  cursor_ = Clamped(cursor_);
  update(dirty);
  // A font change from here comes back through changeEvent; its CatchUp returns at once, because
  // shownReport_ already matches.
  FitFont();

}

void ReportLabel::Announce() { ReportNameChange(*this, ShownText()); }

// Const readers cast const away so that they see the last report even before the timer fires.
ReportLabel& ReportLabel::CaughtUp() const {
  // Readers see the report as last set, whether or not the area has been
  // painted since.
  auto& self = const_cast<ReportLabel&>(*this);
  self.CatchUp();
  return self;
}

QString ReportLabel::ShownText() const {
  QStringList texts;
  for (const Paragraph& paragraph : CaughtUp().paragraphs_) texts << paragraph.text;
  return texts.join(QLatin1Char('\n'));
}

// Each visual line is its paragraph's text from the line's start for its length, so a wrapped
// paragraph yields several entries.
QStringList ReportLabel::WrappedLines() const {
  QStringList lines;
  for (const Paragraph& paragraph : CaughtUp().paragraphs_) {
    for (int l = 0; l < paragraph.layout->lineCount(); ++l) {
      const QTextLine line = paragraph.layout->lineAt(l);
      lines << paragraph.text.mid(line.textStart(), line.textLength());
    }
  }
  return lines;
}

// The bottom of the last paragraph, since paragraphs stack from 0 without gaps.
int ReportLabel::LaidOutHeight() const {
  const auto& paragraphs = CaughtUp().paragraphs_;
  return paragraphs.back().top + paragraphs.back().height;
}

// CaughtUp is called only for its side effect of bringing the layout up to date.
QString ReportLabel::SelectedText() const {
  CaughtUp();
  // The ends are ordered whichever way the selection was made; with anchor {2,4} and cursor {0,3},
  // paragraph 0 from offset 3, all of paragraph 1 and the first 4 characters of paragraph 2 are
  // taken.
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QStringList parts;
  for (int i = from.paragraph; i <= to.paragraph; ++i) {
    const QString& text = paragraphs_[i].text;
    const int start = i == from.paragraph ? from.offset : 0;
    const int end = i == to.paragraph ? to.offset : static_cast<int>(text.size());
    parts << text.mid(start, end - start);
  }
  QString selected = parts.join(QLatin1Char('\n'));
  // The no-break spaces from DisplayCopy turn back into blanks, so copied text reads like the
  // report.
  selected.replace(QChar::Nbsp, QLatin1Char(' '));
  return selected;
}

// Uses the current font and the whole width; it sets the paragraph's height, and the caller sets
// its top.
void ReportLabel::LayOut(Paragraph& paragraph) const {
  paragraph.layout = WrappedLayout(paragraph.text, font(), width(), paragraph.height);
}

// Keeps the font from the first call as the base, so fonts that FitFont sets itself never become
// the starting point.
void ReportLabel::FitFont() {
  if (!baseFont_) baseFont_ = font();
  const auto laidOutHeight = [this] { return paragraphs_.back().top + paragraphs_.back().height; };
  // The font that fits the longest sample is worked out again only when the height changes; if no
  // candidate fits, the last and smallest one is used.
  if (!longestFont_ || longestFontHeight_ != height()) {
    const std::vector<QFont> candidates = ReportFontCandidates(*baseFont_);
    longestFont_ = candidates.back();
    for (const QFont& candidate : candidates) {
      if (WrappedHeight(LongestReportLines(), candidate, width()) <= height()) {
        longestFont_ = candidate;
        break;
      }
    }
    longestFontHeight_ = height();
  }
  // The usual case: the report fits as the longest one does.
  if (font() == *longestFont_ && laidOutHeight() <= height()) return;
  // Only candidates from longestFont_ on are tried, and the loop stops at the first that fits; a
  // report that fits nowhere gets the smallest, and one that fits again goes back up to
  // longestFont_.
  QStringList texts;
  for (const Paragraph& paragraph : paragraphs_) texts << paragraph.text;
  QFont chosen = *longestFont_;
  bool past = false;
  for (const QFont& candidate : ReportFontCandidates(*baseFont_)) {
    past = past || candidate == *longestFont_;
    if (!past) continue;
    chosen = candidate;
    if (WrappedHeight(texts, candidate, width()) <= height()) break;
  }
  // Lays every line out again (changeEvent).
  if (chosen != font()) setFont(chosen);
}

// Lays out every paragraph in the current font and width, stacking them from 0, then repaints the
// whole area; used after font or size changes.
void ReportLabel::LayOutAll() {
  int top = 0;
  for (Paragraph& paragraph : paragraphs_) {
    LayOut(paragraph);
    paragraph.top = top;
    top += paragraph.height;
  }
  update();
}

// Catches up first, so a paint between timer ticks draws the latest report.
void ReportLabel::paintEvent(QPaintEvent* event) {
  CatchUp();
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const auto [from, to] = std::minmax(anchor_, cursor_);
  QTextLayout::FormatRange selection;
  selection.format.setBackground(palette().brush(QPalette::Highlight));
  selection.format.setForeground(palette().brush(QPalette::HighlightedText));
  const QRect area = event->rect();
  for (int i = 0; i < static_cast<int>(paragraphs_.size()); ++i) {
    const Paragraph& paragraph = paragraphs_[i];
    // Paragraphs wholly outside the exposed rectangle are skipped.
    if (paragraph.top > area.bottom() || paragraph.top + paragraph.height <= area.top()) continue;
    QList<QTextLayout::FormatRange> selections;
    if (from != to && i >= from.paragraph && i <= to.paragraph) {
      selection.start = i == from.paragraph ? from.offset : 0;
      // One past the text on a paragraph selected to its end, so its line break shows as selected
      // too.
      const int end = i == to.paragraph ? to.offset : static_cast<int>(paragraph.text.size()) + 1;
      selection.length = end - selection.start;
      selections << selection;
    }
    paragraph.layout->draw(&painter, QPointF(0, paragraph.top), selections, area);
  }
  if (hasFocus()) {
    // Where the keyboard is, for those who use no mouse.
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

// The paragraph is the last one whose top is at or above the point, so points above the area fall
// into the first paragraph and points below into the last; in it, the first line whose bottom lies
// below the point, else the last line.
ReportLabel::Position ReportLabel::PositionAt(const QPoint& point) const {
  int index = 0;
  while (index + 1 < static_cast<int>(paragraphs_.size()) &&
         point.y() >= paragraphs_[index + 1].top) {
    ++index;
  }
  const Paragraph& paragraph = paragraphs_[index];
  const qreal y = point.y() - paragraph.top;
  for (int l = 0; l < paragraph.layout->lineCount(); ++l) {
    const QTextLine line = paragraph.layout->lineAt(l);
    if (y < line.y() + line.height() || l + 1 == paragraph.layout->lineCount()) {
      return {index, line.xToCursor(std::max(0, point.x()))};
    }
  }
  // Only reached when the layout has no lines.
  return {index, 0};
}

// Keeps the cursor's x and moves `by` lines, into the last line of the previous paragraph or the
// first line of the next; beyond the first line it gives the start, beyond the last the end.
ReportLabel::Position ReportLabel::LineStep(Position position, int by) const {
  const QTextLayout& layout = *paragraphs_[position.paragraph].layout;
  if (layout.lineCount() == 0) return position;
  QTextLine line = layout.lineForTextPosition(position.offset);
  // An offset past every line counts as on the last line.
  if (!line.isValid()) line = layout.lineAt(layout.lineCount() - 1);
  const qreal x = line.cursorToX(position.offset);
  int paragraph = position.paragraph;
  int target = line.lineNumber() + by;
  if (target < 0) {
    if (paragraph == 0) return {};
    --paragraph;
    target = paragraphs_[paragraph].layout->lineCount() - 1;
  } else if (target >= layout.lineCount()) {
    if (paragraph + 1 == static_cast<int>(paragraphs_.size())) return EndPosition();
    ++paragraph;
    target = 0;
  }
  const QTextLayout& into = *paragraphs_[paragraph].layout;
  // A paragraph without lines gives its start.
  if (target < 0 || target >= into.lineCount()) return {paragraph, 0};
  return {paragraph, into.lineAt(target).xToCursor(x)};
}

// The point just below the cursor's line, where a keyboard-opened menu appears.
QPoint ReportLabel::CursorPoint() const {
  const Paragraph& paragraph = paragraphs_[cursor_.paragraph];
  const QTextLine line = paragraph.layout->lineForTextPosition(cursor_.offset);
  if (!line.isValid()) return {0, paragraph.top};
  return QPointF(line.cursorToX(cursor_.offset), paragraph.top + line.y() + line.height())
      .toPoint();
}

// A paragraph past the end gives the end position; an offset past its text is cut to the text's
// length.
ReportLabel::Position ReportLabel::Clamped(Position position) const {
  const Position end = EndPosition();
  if (position.paragraph > end.paragraph) return end;
  position.offset = std::min<int>(position.offset, paragraphs_[position.paragraph].text.size());
  return position;
}

ReportLabel::Position ReportLabel::EndPosition() const {
  const int last = static_cast<int>(paragraphs_.size()) - 1;
  return {last, static_cast<int>(paragraphs_[last].text.size())};
}

// Moves only the cursor, so the selection grows or shrinks from anchor_.
void ReportLabel::Select(Position cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  update();
}

void ReportLabel::SelectAll() {
  anchor_ = {};
  cursor_ = EndPosition();
  update();
}

void ReportLabel::CopySelection() const {
  const QString selected = SelectedText();
  // An empty selection leaves the clipboard as it was.
  if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

void ReportLabel::mousePressEvent(QMouseEvent* event) {
  CatchUp();
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Position at = PositionAt(event->position().toPoint());
  // With Shift the anchor stays, and the click extends the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
  cursor_ = at;
  update();
}

void ReportLabel::mouseMoveEvent(QMouseEvent* event) {
  CatchUp();
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  Select(PositionAt(event->position().toPoint()));
  // The X11 primary selection follows what the mouse selects.
  if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection()) {
    clipboard->setText(SelectedText(), QClipboard::Selection);
  }
}

void ReportLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  CatchUp();
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // A double click selects the word under the pointer.
  const Position at = PositionAt(event->position().toPoint());
  const QTextLayout& layout = *paragraphs_[at.paragraph].layout;
  // Searching back from one past the click finds the start of the clicked word even when the click
  // is on its first letter, not the start of the word before.
  anchor_ = {at.paragraph, layout.previousCursorPosition(at.offset + 1, QTextLayout::SkipWords)};
  cursor_ = {at.paragraph, layout.nextCursorPosition(at.offset, QTextLayout::SkipWords)};
  update();
}

// Handles copy, select all and selection moves by character, line and document, and plain arrows
// that collapse the selection.
void ReportLabel::keyPressEvent(QKeyEvent* event) {
  CatchUp();
  const Position end = EndPosition();
  // Steps over paragraph ends: one left from {1,0} gives offset -1 and becomes the end of
  // paragraph 0; the clamp holds the start and end of the document.
  const auto step = [this, end](Position position, int by) {
    position.offset += by;
    if (position.offset < 0 && position.paragraph > 0) {
      --position.paragraph;
      position.offset = static_cast<int>(paragraphs_[position.paragraph].text.size());
    } else if (position.offset > paragraphs_[position.paragraph].text.size() &&
               position.paragraph < end.paragraph) {
      ++position.paragraph;
      position.offset = 0;
    }
    position.offset =
        std::clamp<int>(position.offset, 0, paragraphs_[position.paragraph].text.size());
    return position;
  };
  if (event == QKeySequence::Copy) {
    CopySelection();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event == QKeySequence::SelectNextChar) {
    Select(step(cursor_, 1));
  } else if (event == QKeySequence::SelectPreviousChar) {
    Select(step(cursor_, -1));
  } else if (event == QKeySequence::SelectStartOfLine) {
    Select({cursor_.paragraph, 0});
  } else if (event == QKeySequence::SelectEndOfLine) {
    Select({cursor_.paragraph, static_cast<int>(paragraphs_[cursor_.paragraph].text.size())});
  } else if (event == QKeySequence::SelectStartOfDocument) {
    Select({});
  } else if (event == QKeySequence::SelectEndOfDocument) {
    Select(end);
  } else if (event == QKeySequence::SelectNextLine) {
    Select(LineStep(cursor_, 1));
  } else if (event == QKeySequence::SelectPreviousLine) {
    Select(LineStep(cursor_, -1));
  } else if (event == QKeySequence::MoveToNextChar || event == QKeySequence::MoveToPreviousChar ||
             event == QKeySequence::MoveToNextLine || event == QKeySequence::MoveToPreviousLine) {
    // An arrow alone moves where the next selection begins.
    const bool forward =
        event == QKeySequence::MoveToNextChar || event == QKeySequence::MoveToNextLine;
    const bool byLine =
        event == QKeySequence::MoveToNextLine || event == QKeySequence::MoveToPreviousLine;
    const Position moved = byLine ? LineStep(cursor_, forward ? 1 : -1) : step(cursor_, forward ? 1 : -1);
    // Anchor and cursor together leave no selection, only where the next one begins.
    anchor_ = cursor_ = moved;
    update();
  } else if (event->key() == Qt::Key_Menu ||
             (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    // The menu key and Shift+F10 open the menu at the cursor, not at the mouse.
    ShowMenu(mapToGlobal(CursorPoint()));
  } else {
    return QWidget::keyPressEvent(event);
  }
  // Accepted only for keys handled above; any other key goes to QWidget, which passes it on.
  event->accept();
}

void ReportLabel::contextMenuEvent(QContextMenuEvent* event) {
  // A menu requested from the keyboard opens at the cursor, one from the mouse at the pointer.
  ShowMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(CursorPoint())
                                                          : event->globalPos());
}

void ReportLabel::ShowMenu(const QPoint& globalPosition) {
  CatchUp();
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Kopieren"), this, &ReportLabel::CopySelection);
  // Copying is offered only when something is selected.
  copy->setEnabled(anchor_ != cursor_);
  menu.addAction(QStringLiteral("Alles &markieren"), this, &ReportLabel::SelectAll);
  menu.exec(globalPosition);
}

void ReportLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    CatchUp();
    // The report is caught up first, so that the new font lays out the current text.
    LayOutAll();
  }
  QWidget::changeEvent(event);
}

// A new width rewraps every line, and a new height may call for a different font.
void ReportLabel::resizeEvent(QResizeEvent* event) {
  CatchUp();
  LayOutAll();
  FitFont();
  QWidget::resizeEvent(event);
}

}  // namespace forms
