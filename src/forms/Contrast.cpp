#include "forms/Contrast.h"

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

double Linear(int channel) {
  const double value = channel / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = Luminance(first);
  const double b = Luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableRed(const QColor& background, double wanted) {
  QColor best(255, 0, 0);
  double bestRatio = ContrastRatio(best, background);
  if (bestRatio >= wanted) return best;
  // Darker reds keep green and blue at 0, lighter ones raise both alike:
  // the hue stays red either way. The first step on either side that
  // reaches the ratio is the least change.
  for (int step = 1; step <= 255; ++step) {
    for (const QColor& candidate : {QColor(255 - step, 0, 0), QColor(255, step, step)}) {
      const double ratio = ContrastRatio(candidate, background);
      if (ratio >= wanted) return candidate;
      if (ratio > bestRatio) {
        best = candidate;
        bestRatio = ratio;
      }
    }
  }
  return best;
}

}  // namespace forms
