/*
 * Measures how tall report text grows when wrapped to a width, and lists the fonts to try so that
 * a report fits its area. WrappedLayout breaks one paragraph into lines, and WrappedHeight adds
 * those heights across paragraphs. LongestReportLines is the sample that a font is tested against.
 * ReportFontCandidates gives the order in which narrower and then smaller fonts are tried.
 */
#include "forms/ReportFont.h"

#include "forms/ReportLabel.h"

#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

namespace forms {

namespace {

// The stretch loop adds 95, 90 and 85 percent, three narrower cuts.
constexpr int kNarrowestStretch = 85;

}  // namespace

std::unique_ptr<QTextLayout> WrappedLayout(const QString& text, const QFont& font, int width,
                                           int& height) {
  auto layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  qreal y = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  // The line heights are summed as qreal and rounded up once, so a paragraph never measures
  // shorter than its lines.
  height = qCeil(y);
  return layout;
}

int WrappedHeight(const QStringList& texts, const QFont& font, int width) {
  int total = 0;
  for (const QString& text : texts) {
    int height = 0;
    WrappedLayout(text, font, width, height);
    total += height;
  }
  return total;
}

const QStringList& LongestReportLines() {
  // Built on the first call; it goes through DisplayCopy and is split at line feeds, so it wraps
  // as the shown report does, blank lines included.
  static const QStringList lines = ReportLabel::DisplayCopy(QStringLiteral(
      "Auf Laufwerk C: wurden 2147483647 Dateien gefunden\r\n\r\n"
      "Die Clustergröße beträgt 512 Byte\r\n\r\n"
      "Datenmenge netto: 8888,888 TB\r\n"
      "Tatsächlich belegt: 8888,888 TB\r\n\r\n"
      "Verschnitt: 1023,999 GB (100,0%)\r\n")).split(QLatin1Char('\n'));
  return lines;
}

std::vector<QFont> ReportFontCandidates(const QFont& base) {
  std::vector<QFont> fonts{base};
  for (int stretch = 95; stretch >= kNarrowestStretch; stretch -= 5) {
    QFont narrower = base;
    narrower.setStretch(stretch);
    fonts.push_back(narrower);
  }
  if (base.pixelSize() > 0) {
    // Sizes step down one pixel from the narrowest cut (fonts.back()) to two thirds in integer
    // division: base 12 gives 11, 10, 9 and 8.
    for (int pixels = base.pixelSize() - 1; pixels >= base.pixelSize() * 2 / 3; --pixels) {
      QFont smaller = fonts.back();
      smaller.setPixelSize(pixels);
      fonts.push_back(smaller);
    }
  }
  return fonts;
}

}  // namespace forms
