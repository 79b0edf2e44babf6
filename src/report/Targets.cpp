#include "report/Targets.h"

#include "platform/Drives.h"
#include "platform/HostNames.h"
#include "platform/HostPaths.h"
#include "report/Messages.h"

#include <cerrno>

namespace report {

namespace {

// "C:", "c:\" or "c:/": a letter of A to Z and a colon, nothing after.
bool IsDriveDesignator(const QString& argument) {
  const bool trailing = argument.size() == 3 && (argument[2] == u'\\' || argument[2] == u'/');
  if (argument.size() != 2 && !trailing) return false;
  const QChar letter = argument[0].toUpper();
  return letter >= u'A' && letter <= u'Z' && argument[1] == u':';
}

}  // namespace

std::optional<Target> ResolveTarget(const QString& argument, QString& error) {
  using messages::Pick;
  using messages::Quoted;
  // The folder is looked up by the argument's exact bytes: a name that is
  // not UTF-8 names its folder all the same.
  std::string folder = platform::ArgumentBytes(argument);
  QString reportName;
  if (IsDriveDesignator(argument)) {
    reportName = argument.left(2).toUpper();
    const platform::Drive* drive = platform::DriveMap::FromEnvironment().Find(argument[0]);
    if (drive == nullptr) {
      error = Pick("Laufwerk %1 ist nicht zugeordnet", "drive %1 is not mapped").arg(reportName);
      return std::nullopt;
    }
    folder = drive->Root();
  }
  int failure = 0;
  const std::optional<platform::ResolvedPath> resolved = platform::ResolvePath(folder, failure);
  if (!resolved) {
    if (failure == ENOENT || failure == ENOTDIR || folder.empty()) {
      error = Pick("%1 gibt es nicht", "%1 does not exist").arg(Quoted(argument));
    } else {
      error = messages::CannotRead(folder, messages::Reason(failure));
    }
    return std::nullopt;
  }
  if (!resolved->folder) {
    error = Pick("%1 ist kein Ordner", "%1 is not a folder").arg(Quoted(argument));
    return std::nullopt;
  }
  if (reportName.isEmpty()) reportName = platform::HostPathText(resolved->path);
  return Target{argument, resolved->path, reportName};
}

}  // namespace report
