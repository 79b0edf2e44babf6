#pragma once

namespace forms {

// Makes platform::ShellExecuteOpen open files and addresses through
// QDesktopServices, which asks the desktop portal when the program runs in a
// sandbox (Flatpak, Snap) and the desktop's own opener otherwise. Call once,
// after the QApplication exists; it stays installed for the program's run.
void InstallDesktopOpener();

}  // namespace forms
