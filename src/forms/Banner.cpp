/*
 * A label that shows a picture scaled to its size and emits clicked on Press or on a left-button
 * release inside it; any other release goes on to QLabel.
 */
#include "forms/Banner.h"

#include "forms/Accessibility.h"

#include <QMouseEvent>
#include <QPixmap>

namespace forms {

Banner::Banner(const QString& picture, const QString& accessibleName, QWidget* parent)
    : QLabel(parent) {
  InstallAccessibleInterfaces();
  setPixmap(QPixmap(picture));
  setScaledContents(true);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(accessibleName);
}

void Banner::Press() { Q_EMIT clicked(); }

void Banner::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the control drops the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Press();
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace forms
