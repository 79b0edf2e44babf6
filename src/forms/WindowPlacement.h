#pragma once

#include <functional>

class QWidget;

namespace forms {

// Runs `place` once more as soon as the window manager has framed `window`.
// Before a window is first shown its frame is unknown, so a placement that
// centres the outer frame is off by the frame's size; this puts it right
// once the frame is known. Call just before showing. Nothing happens when
// the window is hidden again before a frame appears, or never gets one.
void PlaceAgainOnceFramed(QWidget& window, std::function<void()> place);

// Moves `window` the least distance that brings its frame inside the
// available area of its screen (the screen less the desktop's panels); a
// frame larger than that area keeps its top-left corner inside it. A window
// already inside stays where it is.
void KeepOnScreen(QWidget& window);

}  // namespace forms
