#pragma once

#include "platform/Errors.h"

#include <exception>
#include <utility>

namespace forms {

// Makes platform::MsgBox show a modal QMessageBox: the given caption, the
// text as plain text (CR and CR LF start a new line), the stop or the
// information icon and one OK button. Call once, after the QApplication
// exists; it stays installed for the program's whole run.
void InstallMessagePresenter();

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
