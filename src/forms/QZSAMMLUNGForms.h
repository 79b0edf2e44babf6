#pragma once

#include <QWidget>

// The maker's shared routines that work on windows; they need the widget
// library and therefore live beside the windows, not in the core.
namespace QZSAMMLUNG {

// The position that centres an outer size on a screen size along one axis:
// (screen - outer) rounded to a whole number, halved toward zero. Negative
// when the window is larger than the screen.
int CenteredOffset(double screenSize, double outerSize);

// Moves `window` so that its frame sits in the middle of its screen: left
// first, then top.
void CenterForm(QWidget& window);

// Opens the info dialog, not modal and without an owner, and activates it
// with the focus on its first button. The first call creates the one
// dialog; while it is open, further calls bring it to the front and change
// nothing; once closed, the next call loads it afresh.
void ShowInfo();

// Closes the info dialog if it is open; the next ShowInfo loads it afresh.
void CloseInfo();

}  // namespace QZSAMMLUNG
