#include "forms/FocusFrame.h"

#include <QWidget>

namespace forms {

void ShowFocusFrame(QWidget& window) {
  // Does nothing if the window is inactive or the attribute is already set; otherwise it sets the
  // attribute and repaints the window.
  if (!window.isActiveWindow() || window.testAttribute(Qt::WA_KeyboardFocusChange)) return;
  window.setAttribute(Qt::WA_KeyboardFocusChange);
  window.update();
}

}  // namespace forms
