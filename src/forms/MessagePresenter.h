#pragma once

#include "platform/Errors.h"

#include <QString>

#include <exception>
#include <utility>

class QFontMetrics;

namespace forms {

// Makes platform::MsgBox show a modal QMessageBox: the given caption, the
// text as plain text (CR and CR LF start a new line), the stop or the
// information icon and one OK button. Call once, after the QApplication
// exists; it stays installed for the program's whole run. A box never grows
// wider than its screen, nor than about 90 characters where it need not:
// FitToWidth shortens what cannot wrap, and the whole text is then the
// shown text's tooltip and accessible description.
void InstallMessagePresenter();

// `text` (lines separated by line feeds) with every word wider than `width`
// in `metrics` shortened in its middle to an ellipsis, so that a long path
// keeps its beginning and its file name. Words are what lies between
// blanks; a line of words that fit is left to wrap.
QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width);

// Shows an error that reached a window's handler in an information box
// captioned with the program's title: a run-time error by its description,
// any other exception as an unexpected error with its text.
void ShowError(const platform::RuntimeError& error);
void ShowError(const std::exception& error);

// Runs a handler's work. An error escaping it would pass into Qt's event
// loop and end the program; it is shown with ShowError instead, and the
// window stays usable. A program end (platform::ProgramEnded) passes on.
template <typename Work>
void ShowingErrors(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const platform::RuntimeError& error) {
    ShowError(error);
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

}  // namespace forms
