#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QScreen;

namespace forms {

// The size at which a window lays out its twips. The layouts were drawn for
// text of 11 pixels at 15 twips a pixel; a window whose text is 16 pixels
// high lays out every position and size 16/11 as large, so that text and
// layout keep their proportions.
class LayoutScale {
 public:
  // The text size the layouts were drawn for, in pixels.
  static constexpr int kDesignTextPixels = 11;

  // A layout for text of `textPixels` (at least 1).
  explicit LayoutScale(int textPixels = kDesignTextPixels);

  int TextPixels() const { return textPixels_; }
  // TextPixels() / kDesignTextPixels.
  double Factor() const;
  // `twips` in pixels at this scale, rounded to the nearest pixel.
  int Pixels(int twips) const;
  // A rectangle given in twips, each of its four values rounded as Pixels.
  QRect Rect(int left, int top, int width, int height) const;
  QRect Rect(const QRect& twips) const;

 private:
  int textPixels_;
};

// The room a window manager's frame takes around a window's client area,
// as much as the usual desktops give it; until a window is shown its real
// frame is unknown.
inline constexpr QSize kFrameAllowance(16, 48);

// The scale at which a window of `clientTwips` shows on `screen` under the
// desktop font `desktop`: text as large as the desktop's (never smaller than
// the layout was drawn for), unless the window and kFrameAllowance would
// then not fit the screen's available area; the largest text size at which
// they fit is taken then, even if smaller than the design's (a scaled-up or
// small screen). Without a screen, only the desktop font counts.
LayoutScale ScaleForWindow(const QFont& desktop, const QScreen* screen, QSize clientTwips);

// The desktop font's size in pixels at `logicalDpi`, rounded to the nearest.
int FontPixels(const QFont& desktop, double logicalDpi);

}  // namespace forms
