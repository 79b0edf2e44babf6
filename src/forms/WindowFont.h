#pragma once

#include <QFont>

namespace forms {

class LayoutScale;

// The font both windows give their controls: the desktop font's family and
// style at the scale's text size in pixels. Being in pixels, it grows with
// the screen's scale factor exactly as the layout does, and with the
// desktop's font size through the scale.
QFont DesignFont(const QFont& desktop, const LayoutScale& scale);

// The font of the main window's row captions and of "Laufwerk", which have
// the least room of all texts: `windowFont`, narrowed (down to 85 % of its
// width) or else made smaller (never below two thirds) where that family is
// so wide that the widest caption in bold (the row of the drive's own size
// is bold) would not fit: a percentage between its bar and the frame's
// edge, a cluster size before its bar.
QFont CaptionFont(const QFont& windowFont, const LayoutScale& scale);

// The info text's own font: Arial 9.75 pt at 96 dpi, 13 pixels at the
// design scale, in proportion at others.
QFont InfoTextFont(const LayoutScale& scale);

}  // namespace forms
