#include "Displays.h"

#include <filesystem>

namespace bench {
namespace {

constexpr int kStartTimeoutMs = 10000;
// Where the session bus finds the accessibility bus launcher to start it on
// the first request of a program's accessibility bridge.
constexpr char kAccessibilityService[] = "/usr/share/dbus-1/services/org.a11y.Bus.service";

}  // namespace

Displays::Displays(bool wantX, bool wantBus) {
  if (!wantX && !wantBus) return;
  if (!IsExecutable("Xvfb")) {
    notes_.push_back("Xvfb is not installed: the window on X is skipped");
    return;
  }
  // -displayfd lets the server pick a free display and name it on fd 3.
  xServer_ = BackgroundServer::Start(
      "Xvfb", {"-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
      kStartTimeoutMs);
  if (!xServer_.Running()) {
    notes_.push_back("Xvfb did not start (" + xServer_.Problem() + "): the window on X is skipped");
    return;
  }
  display_ = ":" + xServer_.Announcement();
  if (!wantBus) return;

  if (!IsExecutable("dbus-daemon") || !IsExecutable("dbus-send") || !std::filesystem::exists(kAccessibilityService)) {
    notes_.push_back(
        "no dbus-daemon, dbus-send or accessibility bus service (at-spi2-core): the window with the "
        "accessibility bridge is skipped");
    return;
  }
  bus_ = BackgroundServer::Start("dbus-daemon", {"--session", "--nofork", "--print-address=3"},
                                 {{{"DISPLAY", display_}}, {}}, kStartTimeoutMs);
  if (!bus_.Running()) {
    notes_.push_back("the session bus did not start (" + bus_.Problem() +
                     "): the window with the accessibility bridge is skipped");
    return;
  }
  // Programs connect their accessibility bridge only to a bus that is
  // already there, as it is on a desktop with a screen reader: ask for it
  // once, which starts it.
  const ChildResult started = RunChild(
      "dbus-send", {"--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"},
      {{{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", bus_.Announcement()}}, {}});
  // The reply is the bus's address, empty when the launcher could not start it.
  if (!started.exited || started.exitCode != 0 ||
      started.output.find("string \"\"") != std::string::npos) {
    notes_.push_back("the accessibility bus did not start (" +
                     (started.errors.empty() ? std::string("no address") : started.errors) +
                     "): the window with the accessibility bridge is skipped");
    bus_ = BackgroundServer();
    return;
  }
  busAddress_ = bus_.Announcement();
}

}  // namespace bench
