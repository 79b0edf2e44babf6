#include "forms/QZSAMMLUNGForms.h"

#include "forms/InfoFormFreeware.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace QZSAMMLUNG {

namespace {

// The info dialog of this run of the program, created by the first ShowInfo.
QPointer<InfoFormFreeware> infoForm;

}  // namespace

int CenteredOffset(double screenSize, double outerSize) {
  // nearbyint rounds a half to the even neighbour, as the window system's
  // integer division does with its operands.
  return static_cast<int>(std::trunc(std::nearbyint(screenSize - outerSize) / 2.0));
}

void CenterForm(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QRect frame = window.frameGeometry();
  const int left = area.left() + CenteredOffset(area.width(), frame.width());
  window.move(left, window.y());
  const int top = area.top() + CenteredOffset(area.height(), frame.height());
  window.move(left, top);
}

void ShowInfo() {
  if (!infoForm) {
    infoForm = new InfoFormFreeware();
    // Deleted while the application still exists, after the event loop ends.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     infoForm.data(), &QObject::deleteLater);
  }
  if (infoForm->isVisible()) {
    infoForm->raise();
    infoForm->activateWindow();
    return;
  }
  infoForm->Load();
  infoForm->show();
  // Some window managers map a new window without giving it the focus; its
  // access keys would then reach the main window behind it.
  infoForm->raise();
  infoForm->activateWindow();
}

void CloseInfo() {
  if (infoForm && infoForm->isVisible()) infoForm->close();
}

}  // namespace QZSAMMLUNG
