#include "platform/Process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>

#include "platform/Drives.h"
#include "platform/Errors.h"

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

}  // namespace platform
