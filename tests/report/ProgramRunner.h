#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/Sandbox.h"

#include <grp.h>
#include <unistd.h>

namespace reporttest {

// How a run of the program beside the suite ended.
struct ProgramRun {
  // -1 when it did not end normally within a minute.
  int exitCode = -1;
  QString out;
  QString err;
};

// Where and as whom the program runs.
struct RunSettings {
  // Empty: the suite's own working folder.
  QString workingFolder{};
  // CLUSTOMAT_DRIVES for the run; empty: none.
  QString drives{};
  // LANG for the run; empty: the suite's.
  QString language{};
  // Run as user nobody when the suite runs as root, so that permissions
  // refuse access as they do for an ordinary user.
  bool unprivileged = false;
  // Run in a sandbox that refuses openat2 with EPERM.
  bool refuseOpenat2 = false;
  // Run with at most this many open descriptors (ulimit -n); 0: as the suite.
  int descriptorLimit = 0;
};

// Runs the program beside this suite with no display of any kind, as over
// ssh, with standard error not a terminal.
inline ProgramRun RunProgram(const QStringList& arguments, const RunSettings& settings = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                           "CLUSTOMAT_DRIVES"}) {
    environment.remove(QString::fromLatin1(name));
  }
  if (!settings.drives.isEmpty()) {
    environment.insert(QStringLiteral("CLUSTOMAT_DRIVES"), settings.drives);
  }
  if (!settings.language.isEmpty()) {
    environment.insert(QStringLiteral("LANG"), settings.language);
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
  }
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!settings.workingFolder.isEmpty()) process.setWorkingDirectory(settings.workingFolder);
  const bool dropPrivileges = settings.unprivileged && ::geteuid() == 0;
  process.setChildProcessModifier([dropPrivileges, settings] {
    if (dropPrivileges &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(90);
    }
    if (settings.refuseOpenat2 && !testsupport::RefuseOpenat2()) ::_exit(91);
    if (settings.descriptorLimit > 0 && !testsupport::LimitDescriptors(settings.descriptorLimit)) {
      ::_exit(92);
    }
  });
  process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clustomat-report"),
                arguments);
  ProgramRun run;
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    return run;
  }
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace reporttest
