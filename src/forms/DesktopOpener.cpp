#include "forms/DesktopOpener.h"

#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace forms {

void InstallDesktopOpener() {
  platform::SetDesktopOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

}  // namespace forms
