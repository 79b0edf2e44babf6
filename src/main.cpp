#include "forms/DesktopOpener.h"
#include "forms/Form1.h"
#include "forms/MessagePresenter.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  forms::InstallMessagePresenter();
  forms::InstallDesktopOpener();
  // The program ends when its last window closes; the info dialog may
  // outlive the main window.
  Form1 form;
  form.Load();
  return app.exec();
}
