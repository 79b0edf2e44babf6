#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include "support/Sandbox.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace reporttest {

// How long a run may take before it counts as hung: a guard against a run
// that never ends, not a speed test, so far beyond what the slowest case
// (20,000 folders deep under 64 descriptors) takes on a busy machine.
inline constexpr int kHangMs = 300000;

// How a run of the program beside the suite ended.
struct ProgramRun {
  // -1 when it did not end normally within kHangMs.
  int exitCode = -1;
  QString out;
  QString err;
};

// The first target of a --json run; empty when the output holds none.
inline QJsonObject FirstTarget(const ProgramRun& run) {
  return QJsonDocument::fromJson(run.out.toUtf8())
      .object()
      .value(QStringLiteral("targets"))
      .toArray()
      .first()
      .toObject();
}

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
  // Standard input of the run; empty: none.
  QByteArray input{};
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
  process.write(settings.input);
  process.closeWriteChannel();
  ProgramRun run;
  if (!process.waitForFinished(kHangMs) || process.exitStatus() != QProcess::NormalExit) {
    return run;
  }
  run.exitCode = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// RunProgram for names that are not UTF-8, which Qt's process arguments
// cannot carry: the arguments, the working folder and the drive map
// (CLUSTOMAT_DRIVES, none when empty) are passed as bytes. No display; as
// user nobody when `unprivileged` and the suite runs as root.
inline ProgramRun RunProgramBytes(const std::vector<std::string>& arguments,
                                  const std::string& workingFolder, const std::string& drives = {},
                                  bool unprivileged = false) {
  const std::string program = QFile::encodeName(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/clustomat-report"))
                                 .toStdString();
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
        name != "XDG_SESSION_TYPE" && name != "CLUSTOMAT_DRIVES") {
      envp.push_back(*entry);
    }
  }
  std::string driveMap = "CLUSTOMAT_DRIVES=" + drives;
  if (!drives.empty()) envp.push_back(driveMap.data());
  envp.push_back(nullptr);

  ProgramRun run;
  QTemporaryFile out;
  QTemporaryFile err;
  if (!out.open() || !err.open()) return run;
  const bool dropRights = unprivileged && ::geteuid() == 0;
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (dropRights &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(90);
    }
    if (::chdir(workingFolder.c_str()) != 0) ::_exit(91);
    if (::dup2(out.handle(), 1) < 0 || ::dup2(err.handle(), 2) < 0) ::_exit(92);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(93);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return run;
  run.exitCode = WEXITSTATUS(status);
  out.seek(0);
  err.seek(0);
  run.out = QString::fromUtf8(out.readAll());
  run.err = QString::fromUtf8(err.readAll());
  return run;
}

}  // namespace reporttest
