#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

// The displays the window runs on besides the offscreen platform: a virtual
// X server, and a private session bus on which the accessibility bus can be
// started, as a screen reader's desktop would have.
namespace bench {

class Displays {
 public:
  // Starts Xvfb when `wantX`, and a session bus as well when `wantBus`
  // (which needs the X server). What could not be had is left out and told
  // in Notes(); nothing throws.
  Displays(bool wantX, bool wantBus);

  // ":N", or empty without an X server.
  const std::string& Display() const { return display_; }
  // The session bus's address, or empty without one.
  const std::string& BusAddress() const { return busAddress_; }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  // Members in this order, so that the bus ends before the X server.
  BackgroundServer xServer_;
  BackgroundServer bus_;
  std::string display_;
  std::string busAddress_;
  std::vector<std::string> notes_;
};

}  // namespace bench
