#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace forms {

// How long after the request the opener's failure is still told to the
// user. Where no desktop environment hands the target on at once, xdg-open
// runs the browser in the foreground; its end much later says nothing about
// the request.
inline constexpr std::chrono::milliseconds kOpenFailureWindow{10000};

// Makes platform::ShellExecuteOpen open files and addresses on the desktop.
// Inside a sandbox (Flatpak, Snap) it goes through QDesktopServices, which
// asks the desktop portal; elsewhere through xdg-open (xdg-email for mail
// addresses), started as a program of its own with the target as its one
// argument and watched, not waited for. When the opener cannot be started,
// or ends with a failure within kOpenFailureWindow (no browser, no mail
// program), an information box says so in German. An opener still running
// when the program ends is left running. Call once, after the QApplication
// exists; it stays installed for the program's run.
void InstallDesktopOpener();

// What the information box says when `url` (a file, a web or a mail
// address) could not be opened.
QString OpenFailureText(const QUrl& url);

}  // namespace forms
