#include "forms/MessagePresenter.h"

#include "platform/MessageBox.h"
#include "shared/Product.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QStringList>

namespace forms {

namespace {

// Room the box needs beside its text: icon, margins and the window frame.
constexpr int kBoxDecoration = 160;

void ShowMessageBox(const QString& text, platform::MessageIcon icon, const QString& caption) {
  // The program's texts break lines with CR (and CR LF), which a plain-text
  // label would not honour.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    shown = FitToWidth(shown, QFontMetrics(QApplication::font("QMessageBox")),
                       screen->availableGeometry().width() - kBoxDecoration);
  }
  QMessageBox box(icon == platform::MessageIcon::kStop ? QMessageBox::Critical
                                                       : QMessageBox::Information,
                  caption, shown, QMessageBox::Ok);
  // Paths and file names in error texts must not be read as markup.
  box.setTextFormat(Qt::PlainText);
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
