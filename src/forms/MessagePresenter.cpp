#include "forms/MessagePresenter.h"

#include "platform/MessageBox.h"
#include "shared/Product.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace forms {

namespace {

// Room the box needs beside its text: icon, margins and the window frame.
constexpr int kBoxDecoration = 160;
// A word (a path, above all) wider than about this many characters is
// shortened in its middle on screen, so the box stays a readable size.
constexpr int kLongestWordChars = 90;

void ShowMessageBox(const QString& text, platform::MessageIcon icon, const QString& caption) {
  // The program's texts break lines with CR (and CR LF), which a plain-text
  // label would not honour.
  QString full = text;
  full.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  full.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  int room = metrics.averageCharWidth() * kLongestWordChars;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    room = std::min(room, screen->availableGeometry().width() - kBoxDecoration);
  }
  const QString shown = FitToWidth(full, metrics, room);
  QMessageBox box(icon == platform::MessageIcon::kStop ? QMessageBox::Critical
                                                       : QMessageBox::Information,
                  caption, shown, QMessageBox::Ok);
  // Paths and file names in error texts must not be read as markup.
  box.setTextFormat(Qt::PlainText);
  if (shown != full) {
    // What the screen shows shortened is whole in the text's tooltip and in
    // its description to a screen reader.
    for (QLabel* label : box.findChildren<QLabel*>()) {
      if (label->text() != shown) continue;
      label->setToolTip(full);
      label->setAccessibleDescription(full);
    }
  }
  box.exec();
}

}  // namespace

QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    QStringList words = line.split(QLatin1Char(' '));
    for (QString& word : words) {
      if (metrics.horizontalAdvance(word) > width) {
        word = metrics.elidedText(word, Qt::ElideMiddle, width);
      }
    }
    line = words.join(QLatin1Char(' '));
  }
  return lines.join(QLatin1Char('\n'));
}

void InstallMessagePresenter() { platform::SetMessagePresenter(&ShowMessageBox); }

void ShowError(const platform::RuntimeError& error) {
  platform::MsgBox(error.Description(), platform::MessageIcon::kInformation,
                   QString::fromUtf8(product::kTitle));
}

void ShowError(const std::exception& error) {
  platform::MsgBox(QStringLiteral("Unerwarteter Fehler: ") + QString::fromLocal8Bit(error.what()),
                   platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
}

}  // namespace forms
