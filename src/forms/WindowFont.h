#pragma once

#include <QFont>

namespace forms {

// The font both windows give their controls. The twips layouts were drawn
// for a small sans-serif of 8 pt at 96 dpi; a desktop font of 10 or 14 pt
// would cut their texts. The result keeps the desktop font's family and
// style but has a size in pixels: 11, narrowed (down to 85 % of its width)
// or else made smaller (never below 8) where that family is so wide that the
// widest percentage caption would not fit between its bar and the frame's
// edge. Being in pixels, it grows with the screen's scale factor exactly as
// the layout does.
QFont DesignFont(const QFont& desktop);

// The info text's own font: Arial 9.75 pt at 96 dpi, given as 13 pixels for
// the same reason.
QFont InfoTextFont();

}  // namespace forms
