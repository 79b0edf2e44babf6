#include "forms/WindowPlacement.h"

#include <QEvent>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace forms {

namespace {

// Watches the window's moves and resizes until its frame geometry differs
// from its own, then places it once and goes away.
class FrameWatcher : public QObject {
 public:
  FrameWatcher(QWidget& window, std::function<void()> place)
      : QObject(&window), window_(window), place_(std::move(place)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        if (window_.frameGeometry().size() != window_.size()) {
          // Moving the window from inside its own move event would reach the
          // window system in the middle of its configure sequence.
          QMetaObject::invokeMethod(&window_, std::move(place_), Qt::QueuedConnection);
          deleteLater();
          window_.removeEventFilter(this);
        }
        break;
      case QEvent::Hide:
        deleteLater();
        window_.removeEventFilter(this);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWidget& window_;
  std::function<void()> place_;
};

}  // namespace

void PlaceAgainOnceFramed(QWidget& window, std::function<void()> place) {
  // Framed before (shown, then hidden): the first placement was exact.
  if (window.frameGeometry().size() != window.size()) return;
  window.installEventFilter(new FrameWatcher(window, std::move(place)));
}

void KeepOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  const int left = std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1));
  const int top = std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1));
  if (left != frame.left() || top != frame.top()) {
    window.move(window.x() + left - frame.left(), window.y() + top - frame.top());
  }
}

}  // namespace forms
