#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// When set, the path of a file to which shell-open targets are appended, one
// a line, instead of being opened: for trying the program without a browser.
inline constexpr char kShellLogVariable[] = "CLUSTOMAT_SHELL_LOG";

// The "Open" operation of the desktop shell. `target` is a Windows path of an
// existing file or folder (opened in its default application), a "mailto:"
// address (the mail program) or any text that is no Windows path, taken as a
// web address (a bare host name gets "http://"). The target goes to the
// installed DesktopOpener as a URL, or else to xdg-open as one argument,
// never through a shell. Does not wait. Returns a value above 32 when the
// request was handed on, as the system call does, and 2 (file not found) for
// an empty target, a Windows path that names nothing, or an opener that
// refused it or could not be started.
int ShellExecuteOpen(const QString& target, int showCommand);

// Hands a resolved target to the desktop: a file: URL of an existing file
// or folder, a "mailto:" address or a web address. Returns whether the
// desktop took the request.
using DesktopOpener = std::function<bool(const QUrl& url)>;

// Makes ShellExecuteOpen open through `opener` from now on (the window
// program installs its toolkit's desktop services, which also reach the
// desktop portal inside a sandbox); an empty opener goes back to xdg-open.
// Returns the previous opener.
DesktopOpener SetDesktopOpener(DesktopOpener opener);

// Receives each target and show command instead of the desktop opener.
using ShellOpenRecorder = std::function<void(const QString& target, int showCommand)>;

// While alive, every ShellExecuteOpen goes to `recorder` and nothing is
// opened; the previous recorder (or none) comes back on destruction.
class ScopedShellOpenRecorder {
 public:
  explicit ScopedShellOpenRecorder(ShellOpenRecorder recorder);
  ~ScopedShellOpenRecorder();
  ScopedShellOpenRecorder(const ScopedShellOpenRecorder&) = delete;
  ScopedShellOpenRecorder& operator=(const ScopedShellOpenRecorder&) = delete;

 private:
  ShellOpenRecorder previous_;
};

}  // namespace platform
