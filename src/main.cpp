#include "forms/DesktopOpener.h"
#include "forms/Form1.h"
#include "forms/MessagePresenter.h"
#include "forms/QtTranslations.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kNoDesktopExitCode = 1;

// The desktop's menu entry names this file and StartupWMClass=clustomat; on
// X11 the class of the window is the application name, on Wayland the
// desktop file name is the window's app id.
constexpr char kApplicationName[] = "clustomat";
constexpr char kDesktopFileName[] = "example.kelterwerk.clustomat";

void SayNoDesktop() {
  std::fputs(
      "clustomat: Dieses Programm braucht eine grafische Oberfläche (X11 oder Wayland) und hat "
      "keine gefunden; die Analyse auf der Konsole gibt clustomat-report.\n",
      stderr);
}

// Without any of these Qt finds no window system and aborts with a core dump.
bool NoDisplay() {
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
         qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QtMessageHandler previousHandler = nullptr;

struct HeldMessage {
  QtMsgType type;
  QByteArray file;
  int line;
  QByteArray function;
  QByteArray category;
  QString text;
};
std::vector<HeldMessage> heldMessages;

// A display that is named but cannot be opened makes Qt explain itself in
// several lines while QApplication starts, and end in a fatal message. Qt's
// messages are held back until then: a failed start ends with the program's
// one line and an exit code (not abort()), a successful one passes them on.
void HoldUntilStarted(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, context.file, context.line, context.function, context.category, message});
    return;
  }
  SayNoDesktop();
  std::fflush(nullptr);
  std::_Exit(kNoDesktopExitCode);
}

const char* OrNull(const QByteArray& text) { return text.isNull() ? nullptr : text.constData(); }

void PassOnHeldMessages() {
  for (const HeldMessage& held : heldMessages) {
    const QMessageLogContext context(OrNull(held.file), held.line, OrNull(held.function),
                                     OrNull(held.category));
    previousHandler(held.type, context, held.text);
  }
  heldMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  if (NoDisplay()) {
    SayNoDesktop();
    return kNoDesktopExitCode;
  }
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

  previousHandler = qInstallMessageHandler(&HoldUntilStarted);
  QApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);
  PassOnHeldMessages();

  forms::InstallQtGerman(app);
  forms::InstallMessagePresenter();
  forms::InstallDesktopOpener();
  // The program ends when its last window closes; the info dialog may
  // outlive the main window.
  Form1 form;
  form.Load();
  return app.exec();
}
