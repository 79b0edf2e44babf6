#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QLabel;
class QStatusBar;
class QWidget;

namespace forms {

// Teaches Qt's accessibility layer what the windows' own widgets are: a
// widget marked with SetAccessibleRole reports that role (the main window is
// a frame, the info dialog a dialog, where a plain widget would be a mere
// client area) and exposes only the children it shows (the application
// only the windows it shows); a forms::Banner is a link whose press action
// does what a click does; a forms::ReportLabel a static text named by its
// text; a status bar marked with MakeStatusLine one status bar with a text;
// a combo box that cannot be edited a drop-down named by its entry, whose
// press action opens its list and whose list is its child only while open.
// Safe to call more than once; the widgets call it themselves. Call it after
// the QApplication exists: the factory installed last is asked first, and
// Qt's own widgets install theirs then.
void InstallAccessibleInterfaces();

// The role `widget` reports to assistive technology. Call before anything
// has asked for its accessible interface (in the window's constructor).
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// Makes `bar`, which shows its text in its child `panel`, the status line
// to assistive technology: one status bar named `name` whose text (AT-SPI's
// text interface) is the panel's; the panel is not exposed on its own and
// takes `name` too, so that a change of its text is told once, by the bar.
// Call before anything has asked for the bar's accessible interface.
void MakeStatusLine(QStatusBar& bar, QLabel& panel, const QString& name);

// Replaces the text of a status line's panel and reports the change as a
// text update of the status bar (AT-SPI "text-changed"), so that a screen
// reader can speak the new status while the user is elsewhere. An
// unchanged text is not reported again.
void SetStatusLineText(QLabel& label, const QString& text);

// Tells assistive technology that `widget`'s accessible name is now `name`
// (AT-SPI "property-change:accessible-name"); a reader may speak it.
void ReportNameChange(QWidget& widget, const QString& name);

// Receives each text update SetStatusLineText reports and each name change
// ReportNameChange reports: the object and its new text or name.
using TextUpdateObserver = std::function<void(QObject* object, const QString& text)>;

// While alive, every update SetStatusLineText or ReportNameChange reports
// goes to `observer` as well: Qt passes updates on only while a screen
// reader listens, so tests see them here. The previous observer (or none)
// comes back on destruction.
class ScopedTextUpdateObserver {
 public:
  explicit ScopedTextUpdateObserver(TextUpdateObserver observer);
  ~ScopedTextUpdateObserver();
  ScopedTextUpdateObserver(const ScopedTextUpdateObserver&) = delete;
  ScopedTextUpdateObserver& operator=(const ScopedTextUpdateObserver&) = delete;

 private:
  TextUpdateObserver previous_;
};

}  // namespace forms
