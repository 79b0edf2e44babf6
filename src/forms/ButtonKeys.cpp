/*
 * PressOnReturn installs a filter, parented to the button, that turns an unmodified Return or
 * Enter on that button into a click.
 */
#include "forms/ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace forms {

namespace {

class ReturnPresses : public QObject {
 public:
  explicit ReturnPresses(QAbstractButton& button) : QObject(&button), button_(button) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out so that keypad Enter counts; any other modifier lets the key
    // through.
    const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || others) return false;
    if (button_.isEnabled()) button_.click();
    return true;
  }

 private:
  QAbstractButton& button_;
};

}  // namespace

void PressOnReturn(QAbstractButton& button) {
  button.installEventFilter(new ReturnPresses(button));
}

}  // namespace forms
