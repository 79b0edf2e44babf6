#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace forms {

// Teaches Qt's accessibility layer what the windows' own widgets are: a
// window marked with SetAccessibleRole reports that role (the main window is
// a frame, the info dialog a dialog, where a plain widget would be a mere
// client area), a forms::Banner is a link whose press action does what a
// click does, a forms::ReportLabel a static text named by its text, and a
// label marked with MakeStatusLine a status bar with a text. Safe to call
// more than once; the widgets call it themselves.
void InstallAccessibleInterfaces();

// The role `window` reports to assistive technology. Call before anything
// has asked for its accessible interface (in the window's constructor).
void SetAccessibleRole(QWidget& window, QAccessible::Role role);

// Makes `label` a status line to assistive technology: a status bar named
// `name` whose text (AT-SPI's text interface) is the label's. Call before
// anything has asked for the label's accessible interface.
void MakeStatusLine(QLabel& label, const QString& name);

// Replaces the text of a status line and reports the change as a text
// update of that named object (AT-SPI "text-changed"), so that a screen
// reader can speak the new status while the user is elsewhere. An
// unchanged text is not reported again.
void SetStatusLineText(QLabel& label, const QString& text);

// Receives each text update SetStatusLineText reports: the object and its
// new text.
using TextUpdateObserver = std::function<void(QObject* object, const QString& text)>;

// While alive, every text update SetStatusLineText reports goes to
// `observer` as well: Qt passes updates on only while a screen reader
// listens, so tests see them here. The previous observer (or none) comes
// back on destruction.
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
