/*
 * Routes every MsgBox through one replaceable presenter, which prints to stderr until the windows
 * install their own. ScopedMessagePresenter swaps in a presenter for a scope and puts the previous
 * one back.
 */
#include "platform/MessageBox.h"

#include <QTextStream>

#include <utility>

namespace platform {

namespace {

// Without windows (the helper, a test without a recorder) a message still
// reaches the user, on stderr.
void PrintToStderr(const QString& text, MessageIcon icon, const QString& caption) {
  QTextStream err(stderr);
  err << caption << (icon == MessageIcon::kStop ? QStringLiteral(" (Fehler): ") : QStringLiteral(": "))
      << QString(text).replace(u'\r', u'\n') << Qt::endl;
}

MessagePresenter& Presenter() {
  // A function-local static is built on its first use, so MsgBox works however early it is called.
  static MessagePresenter presenter = PrintToStderr;
  return presenter;
}

}  // namespace

void MsgBox(const QString& text, MessageIcon icon, const QString& caption) {
  Presenter()(text, icon, caption);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
  // An empty presenter is replaced by the stderr one, so MsgBox never calls an empty function.
  if (!presenter) presenter = PrintToStderr;
  return std::exchange(Presenter(), std::move(presenter));
}

ScopedMessagePresenter::ScopedMessagePresenter(MessagePresenter presenter)
    : previous_(SetMessagePresenter(std::move(presenter))) {}

ScopedMessagePresenter::~ScopedMessagePresenter() { SetMessagePresenter(std::move(previous_)); }

}  // namespace platform
