#include "platform/ShellOpen.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/HostPaths.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

// What the system call returns: a value above 32 once the request is handed
// on, 2 (file not found) when it cannot be.
constexpr int kHandedOn = 42;
constexpr int kNotHandedOn = 2;

ShellOpenRecorder& Recorder() {
  static ShellOpenRecorder recorder;
  return recorder;
}

DesktopOpener& Opener() {
  static DesktopOpener opener;
  return opener;
}

bool AppendToLog(const QString& logPath, const QString& target) {
  QFile log(logPath);
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray line = target.toUtf8() + '\n';
  return log.write(line) == line.size();
}

// The single argument for the desktop opener, or nothing when `target` is a
// Windows path that names no file or folder (the system call's "file not
// found"). Every form begins with a scheme or a '/', so the opener never
// takes it for an option. A file whose path is not UTF-8 goes as a file: URL,
// whose escapes keep its exact bytes where a text would lose them.
std::optional<QString> OpenerArgument(const QString& target) {
  if (target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return target;
  std::string hostPath;
  try {
    hostPath = DriveMap::FromEnvironment().ToHostPath(target);
  } catch (const RuntimeError& error) {
    if (error.Number() != kBadFileName) return std::nullopt;
    if (target.contains(QLatin1String("://"))) return target;
    return QStringLiteral("http://") + target;
  }
  int error = 0;
  if (!ResolvePath(hostPath, error)) return std::nullopt;
  const QByteArray bytes = QByteArray::fromStdString(hostPath);
  const QString path = QString::fromUtf8(bytes);
  if (path.toUtf8() == bytes) return path;
  return QString::fromLatin1(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"));
}

}  // namespace

int ShellExecuteOpen(const QString& target, int showCommand) {
  if (target.isEmpty()) return kNotHandedOn;
  if (const ShellOpenRecorder& recorder = Recorder()) {
    recorder(target, showCommand);
    return kHandedOn;
  }
  if (qEnvironmentVariableIsSet(kShellLogVariable)) {
    return AppendToLog(qEnvironmentVariable(kShellLogVariable), target) ? kHandedOn : kNotHandedOn;
  }
  // The desktop decides how the opened program shows its window, so the
  // show command has nothing to act on here.
  const std::optional<QString> argument = OpenerArgument(target);
  if (!argument) return kNotHandedOn;
  if (const DesktopOpener& opener = Opener()) {
    // A file comes as an absolute host path; every other form already has
    // its scheme, so QUrl::fromUserInput would only guess about a text that
    // is no address ("http://http//..."). Such a text is not handed on.
    const QUrl url = argument->startsWith(u'/') ? QUrl::fromLocalFile(*argument) : QUrl(*argument);
    return url.isValid() && opener(url) ? kHandedOn : kNotHandedOn;
  }
  const bool started = QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{*argument});
  return started ? kHandedOn : kNotHandedOn;
}

DesktopOpener SetDesktopOpener(DesktopOpener opener) { return std::exchange(Opener(), std::move(opener)); }

ScopedShellOpenRecorder::ScopedShellOpenRecorder(ShellOpenRecorder recorder)
    : previous_(std::exchange(Recorder(), std::move(recorder))) {}

ScopedShellOpenRecorder::~ScopedShellOpenRecorder() { Recorder() = std::move(previous_); }

}  // namespace platform
