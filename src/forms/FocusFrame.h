#pragma once

class QWidget;

namespace forms {

// Makes the styles draw the focus frame in `window` while it is the active
// window, whatever moved the focus: they draw it only once the keyboard has
// moved the focus in a window, and a keyboard user must see where the focus
// is as soon as a window opens, before the first Tab. Call whenever the
// window's activation changes; does nothing while it is inactive.
void ShowFocusFrame(QWidget& window);

}  // namespace forms
