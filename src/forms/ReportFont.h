#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextLayout;

namespace forms {

// `text` laid out in `font` as lines of `width` pixels, broken at word
// boundaries (anywhere in a word longer than a line), the lines one below
// the other from 0. `height` receives the lines' height in whole pixels.
std::unique_ptr<QTextLayout> WrappedLayout(const QString& text, const QFont& font, int width,
                                           int& height);

// The height `texts` (one paragraph each, one below the other) take in
// `font` at `width`.
int WrappedHeight(const QStringList& texts, const QFont& font, int width);

// The longest report a run writes, as the report area shows it, one
// paragraph per line.
const QStringList& LongestReportLines();

// The fonts a report may be shown in, most preferred first: `base`, then
// narrower cuts of it (down to 85 % of its width), then smaller sizes in the
// narrowest cut, down to two thirds (only for a font sized in pixels).
std::vector<QFont> ReportFontCandidates(const QFont& base);

}  // namespace forms
