#include "forms/DesktopOpener.h"
#include "forms/Form1.h"
#include "forms/MessagePresenter.h"
#include "forms/QtTranslations.h"

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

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

// A display that is named but cannot be opened ends in a fatal message while
// QApplication starts; end with an exit code then, not with abort().
void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler != nullptr) previousHandler(type, context, message);
  if (type != QtFatalMsg) return;
  SayNoDesktop();
  std::fflush(nullptr);
  std::_Exit(kNoDesktopExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  if (NoDisplay()) {
    SayNoDesktop();
    return kNoDesktopExitCode;
  }
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

  previousHandler = qInstallMessageHandler(&EndOnFatal);
  QApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);

  forms::InstallQtGerman(app);
  forms::InstallMessagePresenter();
  forms::InstallDesktopOpener();
  // The program ends when its last window closes; the info dialog may
  // outlive the main window.
  Form1 form;
  form.Load();
  return app.exec();
}
