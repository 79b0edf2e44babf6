/*
 * Installs the function given to platform::SetDesktopOpener for opening a URL. Inside a sandbox it
 * asks QDesktopServices. Elsewhere it starts xdg-open, or xdg-email for mailto, as an unparented
 * QProcess that it watches but does not wait for. Failures reach the user in an information box
 * with OpenFailureText, and each process deletes itself once it has finished or failed to start.
 */
#include "forms/DesktopOpener.h"

#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "shared/Product.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

namespace forms {

namespace {

bool InSandbox() {
  // A Flatpak sandbox marks itself with /.flatpak-info, and Snap sets SNAP in the environment.
  return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

void ReportFailure(const QUrl& url) {
  platform::MsgBox(OpenFailureText(url), platform::MessageIcon::kInformation,
                   QString::fromUtf8(product::kTitle));
}

bool IsMail(const QUrl& url) { return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0; }

// Starts the desktop's opener for `url` and reports its failure later.
// Returns false only when there is no opener to start.
bool OpenThroughXdg(const QUrl& url) {
  const QString program =
      QStandardPaths::findExecutable(IsMail(url) ? QStringLiteral("xdg-email") : QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    ReportFailure(url);
    return false;
  }
  // Without a parent, and deleted only once it has ended: deleting a running
  // QProcess would kill the browser it started.
  auto* process = new QProcess();
  process->setProgram(program);
  // A local file is passed as a plain path rather than a file: URL, as the opener's single
  // argument, with no shell involved.
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
  process->setStandardInputFile(QProcess::nullDevice());
  // The opener's own complaint goes to the user as a message box instead.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer since;
  since.start();
  QObject::connect(process, &QProcess::finished, process,
                   [process, url, since](int exitCode, QProcess::ExitStatus status) {
                     const bool failed = status != QProcess::NormalExit || exitCode != 0;
                     // The timer is captured once it has started, so elapsed counts from just
                     // before start. A failure later than kOpenFailureWindow (10000 ms), such as a
                     // foreground browser closing with an error, stays silent.
                     if (failed && since.elapsed() < kOpenFailureWindow.count()) ReportFailure(url);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, url](QProcess::ProcessError error) {
                     // Other errors are not final here: finished still arrives for a crash and
                     // deletes the process there.
                     if (error != QProcess::FailedToStart) return;
                     ReportFailure(url);
                     process->deleteLater();
                   });
  process->start();
  return true;
}

}  // namespace

QString OpenFailureText(const QUrl& url) {
  if (IsMail(url)) {
    return QStringLiteral(
               "Das E-Mail-Programm konnte nicht geöffnet werden. Bitte richten Sie ein "
               "Standard-E-Mail-Programm ein, oder schreiben Sie an ") +
           url.path() + QLatin1Char('.');
  }
  if (url.isLocalFile()) {
    return QStringLiteral("Die Datei ") + QDir::toNativeSeparators(url.toLocalFile()) +
           QStringLiteral(
               " konnte nicht geöffnet werden. Bitte richten Sie einen Standard-Browser ein.");
  }
  return QStringLiteral("Die Adresse ") + url.toDisplayString() +
         QStringLiteral(" konnte nicht geöffnet werden. Bitte richten Sie einen Standard-Browser ein.");
}

void InstallDesktopOpener() {
  platform::SetDesktopOpener([](const QUrl& url) {
    if (!InSandbox()) return OpenThroughXdg(url);
    // The portal's answer is all there is to watch, so false is reported at once.
    if (QDesktopServices::openUrl(url)) return true;
    ReportFailure(url);
    return false;
  });
}

}  // namespace forms
