/*
 * Turns layouts given in twips into pixels at a scale set by a text size, and picks that text size
 * for a window. ScaleForWindow starts from the desktop font in pixels, raises it to the design
 * size, lowers it to the largest size at which the client area plus kFrameAllowance fits the
 * screen's available area, and finally lifts it to at least 6 pixels. The resulting LayoutScale
 * multiplies every twips value by TextPixels() / 11 and divides by platform::kTwipsPerPixel.
 */
#include "forms/LayoutScale.h"

#include "platform/Twips.h"

#include <QFont>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// Below this, no text is legible whatever the screen.
constexpr int kLeastTextPixels = 6;

// The largest text size at which `clientTwips` and the frame fit `room`.
int FittingTextPixels(QSize clientTwips, QSize room) {
  // Inverts Pixels: the text size at which `twips` spans exactly `roomPixels`, floored so it never
  // overshoots; at 15 twips a pixel, 784 pixels of room for 9000 twips gives 784 * 15 * 11 / 9000
  // = 14.37, so 14.
  const auto along = [](int roomPixels, int twips) {
    return static_cast<int>(std::floor(static_cast<double>(roomPixels) *
                                       platform::kTwipsPerPixel *
                                       LayoutScale::kDesignTextPixels / twips));
  };
  // The frame allowance comes off the room before the division, and the smaller axis decides.
  return std::min(along(room.width() - kFrameAllowance.width(), clientTwips.width()),
                  along(room.height() - kFrameAllowance.height(), clientTwips.height()));
}

}  // namespace

// Clamped to 1 so that Factor and every scaled size stay above zero.
LayoutScale::LayoutScale(int textPixels) : textPixels_(std::max(1, textPixels)) {}

double LayoutScale::Factor() const {
  return static_cast<double>(textPixels_) / kDesignTextPixels;
}

int LayoutScale::Pixels(int twips) const {
  // lround takes halves away from zero; 150 twips at 16 pixels and 15 twips a pixel is 14.55, so
  // 15 pixels.
  return static_cast<int>(std::lround(twips * Factor() / platform::kTwipsPerPixel));
}

QRect LayoutScale::Rect(int left, int top, int width, int height) const {
  return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

QRect LayoutScale::Rect(const QRect& twips) const {
  return Rect(twips.x(), twips.y(), twips.width(), twips.height());
}

int FontPixels(const QFont& desktop, double logicalDpi) {
  // A pixel-sized font is taken as it is; otherwise points are converted, so 9 pt at 96 dpi gives
  // 12 pixels.
  if (desktop.pixelSize() > 0) return desktop.pixelSize();
  return static_cast<int>(std::lround(desktop.pointSizeF() * logicalDpi / 72.0));
}

LayoutScale ScaleForWindow(const QFont& desktop, const QScreen* screen, QSize clientTwips) {
  // Without a screen, 96 dpi is assumed and no room limit applies.
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  int pixels = std::max(LayoutScale::kDesignTextPixels, FontPixels(desktop, dpi));
  if (screen) {
    pixels = std::min(pixels, FittingTextPixels(clientTwips, screen->availableGeometry().size()));
  }
  // This floor comes last, so it wins over the fit even when the window then exceeds the room.
  return LayoutScale(std::max(kLeastTextPixels, pixels));
}

}  // namespace forms
