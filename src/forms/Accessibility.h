#pragma once

#include <QAccessible>

class QWidget;

namespace forms {

// Teaches Qt's accessibility layer what the windows' own widgets are: a
// window marked with SetAccessibleRole reports that role (the main window is
// a frame, the info dialog a dialog, where a plain widget would be a mere
// client area), a forms::Banner is a link whose press action does what a
// click does, and a forms::ReportLabel a static text named by its text. Safe to call more than once; the widgets call it themselves.
void InstallAccessibleInterfaces();

// The role `window` reports to assistive technology. Call before anything
// has asked for its accessible interface (in the window's constructor).
void SetAccessibleRole(QWidget& window, QAccessible::Role role);

}  // namespace forms
