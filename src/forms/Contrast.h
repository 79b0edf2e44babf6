#pragma once

#include <QColor>

namespace forms {

// The contrast ratio of two opaque colours as accessibility guidelines
// define it, from their relative luminance: 1 (equal) to 21 (black on
// white), the same whichever colour is the text.
double ContrastRatio(const QColor& first, const QColor& second);

// The red for text on `background`: pure red where that reads well, else
// the least darker red (light backgrounds) or lighter red (dark ones) that
// reaches `wanted` (4.5:1 is what normal-sized text needs). Against a mid
// grey that may be next to black or white; where nothing reaches it, the
// colour that comes closest.
QColor ReadableRed(const QColor& background, double wanted);

}  // namespace forms
