#include "forms/WindowFont.h"

#include "platform/Twips.h"

#include <QFontMetrics>
#include <QString>

namespace forms {

namespace {

constexpr int kDesignPixels = 11;
constexpr int kLeastPixels = 8;

// The widest text a control of the layouts shows in the least room: a
// percentage caption, which has the 675 twips from its label's left edge to
// the right edge of its frame, less the frame's line.
const QString kWidestCaption = QStringLiteral(" 100,0 %");
constexpr int kCaptionRoomTwips = 5355 - 4680;

}  // namespace

QFont DesignFont(const QFont& desktop) {
  QFont font = desktop;
  const int room = platform::TwipsToPixels(kCaptionRoomTwips) - 1;
  // A narrower cut of the family keeps the height the layout was drawn for
  // better than a smaller size would; only where that is not enough does
  // the text get smaller.
  for (int pixels = kDesignPixels; pixels >= kLeastPixels; --pixels) {
    for (const int stretch : {100, 95, 90, 85}) {
      font.setPixelSize(pixels);
      font.setStretch(stretch);
      const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, room, pixels * 2),
                                                        Qt::AlignLeft, kWidestCaption);
      if (box.width() <= room) return font;
    }
  }
  return font;
}

QFont InfoTextFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace forms
