#include "forms/MessagePresenter.h"

#include "platform/MessageBox.h"
#include "shared/Product.h"

#include <QMessageBox>
#include <QString>

namespace forms {

namespace {

void ShowMessageBox(const QString& text, platform::MessageIcon icon, const QString& caption) {
  // The program's texts break lines with CR (and CR LF), which a plain-text
  // label would not honour.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(icon == platform::MessageIcon::kStop ? QMessageBox::Critical
                                                       : QMessageBox::Information,
                  caption, shown, QMessageBox::Ok);
  // Paths and file names in error texts must not be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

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
