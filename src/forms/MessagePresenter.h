#pragma once

namespace forms {

// Makes platform::MsgBox show a modal QMessageBox: the given caption, the
// text as plain text (CR and CR LF start a new line), the stop or the
// information icon and one OK button. Call once, after the QApplication
// exists; it stays installed for the program's whole run.
void InstallMessagePresenter();

}  // namespace forms
