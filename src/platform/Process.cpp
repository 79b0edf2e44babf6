#include "platform/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <QProcess>

#include "platform/Drives.h"
#include "platform/Errors.h"

#include <cerrno>

namespace platform {

std::int64_t StartProgram(const QString& program, const QStringList& arguments) {
  const std::string host = DriveMap::FromEnvironment().ToHostPath(program);
  // Checked before starting, because a detached start reports a program
  // that cannot run only as a bare failure.
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(host.c_str(), X_OK) != 0) {
    throw RuntimeError(kFileNotFound, program);
  }
  qint64 pid = 0;
  if (!QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(host)), arguments,
                               QString(), &pid)) {
    throw RuntimeError(kFileNotFound, program);
  }
  return pid;
}

bool ProgramRunning(std::int64_t pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // A detached program is reaped by whoever adopted it; until then kill
  // still finds it, and only its state tells that it has ended.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype nameEnd = line.lastIndexOf(')');
  return nameEnd < 0 || line.size() <= nameEnd + 2 || line.at(nameEnd + 2) != 'Z';
}

}  // namespace platform
