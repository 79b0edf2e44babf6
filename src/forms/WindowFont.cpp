#include "forms/WindowFont.h"

#include "forms/LayoutScale.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// The widest texts of the captions and the room each has: a percentage
// from its label's left edge to the right edge of its frame, less the
// frame's line; a cluster size, and the drive list's caption, from the
// frame's line to the bar or list.
struct CaptionRoom {
  const char* widest;
  int leftTwips;
  int rightTwips;
  int lessPixels;
};
constexpr CaptionRoom kCaptionRooms[] = {
    {" 100,0 %", 4680, 5355, 1}, {"512 Byte", 0, 375 + 480, 2}, {"Laufwerk", 0, 195 + 660, 2}};

constexpr int kInfoTextDesignPixels = 13;

bool CaptionsFit(const QFont& font, const LayoutScale& scale) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  return std::all_of(std::begin(kCaptionRooms), std::end(kCaptionRooms),
                     [&](const CaptionRoom& room) {
                       const int width = scale.Pixels(room.rightTwips) -
                                         scale.Pixels(room.leftTwips) - room.lessPixels;
                       const QRect box = metrics.boundingRect(
                           QRect(0, 0, width, scale.TextPixels() * 2), Qt::AlignLeft,
                           QString::fromUtf8(room.widest));
                       return box.width() <= width;
                     });
}

}  // namespace

QFont DesignFont(const QFont& desktop, const LayoutScale& scale) {
  QFont font = desktop;
  font.setPixelSize(scale.TextPixels());
  return font;
}

QFont CaptionFont(const QFont& windowFont, const LayoutScale& scale) {
  QFont font = windowFont;
  const int designPixels = scale.TextPixels();
  const int leastPixels = std::max(1, (designPixels * 2 + 2) / 3);
  // A narrower cut of the family keeps the height the layout was drawn for
  // better than a smaller size would; only where that is not enough does
  // the text get smaller.
  for (int pixels = designPixels; pixels >= leastPixels; --pixels) {
    for (const int stretch : {100, 95, 90, 85}) {
      font.setPixelSize(pixels);
      font.setStretch(stretch);
      if (CaptionsFit(font, scale)) return font;
    }
  }
  return font;
}

QFont InfoTextFont(const LayoutScale& scale) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(static_cast<int>(std::lround(kInfoTextDesignPixels * scale.Factor())));
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace forms
