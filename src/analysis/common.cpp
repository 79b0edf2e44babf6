#include "analysis/common.h"

#include "platform/NumberFormat.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

namespace common {

void SetStatus(analysis::AnalysisView& view, const QString& text) { view.SetStatus(text); }

int RatingBand(float slackPercent) {
  // Each band begins right above the previous band's upper limit, so that a
  // value in a gap between two bands gets the verdict of the band above it.
  if (slackPercent <= 7.0F) return 1;
  if (slackPercent <= 25.0F) return 2;
  if (slackPercent <= 40.0F) return 3;
  return 4;
}

QString RatingText(float slackPercent, float slackBytes) {
  const QChar cr(u'\r');
  QString text = QStringLiteral("Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt") +
                 cr + QStringLiteral("von rund ") +
                 platform::FormatNumber(slackPercent, QStringLiteral(" 0.0")) +
                 QStringLiteral(" % auf. Das sind ") +
                 QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(slackBytes)) +
                 QStringLiteral(".") + cr + cr;
  switch (RatingBand(slackPercent)) {
    case 1:
      text += QStringLiteral("Das sind sehr gute Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen nicht nötig.");
      break;
    case 2:
      text += QStringLiteral("Das sind relativ gute Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen nicht unbedingt") + cr +
              QStringLiteral("erforderlich.");
      break;
    case 3:
      text += QStringLiteral("Das sind keine guten Werte, eine Repartitionierung") + cr +
              QStringLiteral("ist unter diesen Umständen dringend zu empfehlen.");
      break;
    default:
      text += QStringLiteral("Das sind extrem schlechte Werte, eine Repartitionierung") + cr +
              QStringLiteral("sollte sofort in Angriff genommen werden!");
      break;
  }
  return text;
}

QString UnratedText() {
  return QStringLiteral("Die Clustergröße des getesteten Laufwerks ist unbekannt;") +
         QChar(u'\r') + QStringLiteral("ohne sie lässt sich der Verschnitt nicht bewerten.");
}

QString NothingToRateText(std::int64_t dotNames) {
  const QChar cr(u'\r');
  QString text = QStringLiteral("Auf dem getesteten Laufwerk wurde keine Datei gezählt,") + cr +
                 QStringLiteral("daher gibt es nichts zu bewerten.");
  if (dotNames > 0) {
    text += QString(2, cr) +
            QStringLiteral("Nicht gezählt wurden %1 %2 mit Punkt am Anfang")
                .arg(dotNames)
                .arg(dotNames == 1 ? QStringLiteral("Name") : QStringLiteral("Namen")) +
            cr + QStringLiteral("(versteckte Dateien und Ordner, mit allem darunter).");
  }
  return text;
}

}  // namespace common
