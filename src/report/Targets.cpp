#include "report/Targets.h"

#include "platform/Drives.h"
#include "report/Messages.h"

#include <QFile>
#include <QFileInfo>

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
  QString folder = argument;
  QString reportName;
  if (IsDriveDesignator(argument)) {
    reportName = argument.left(2).toUpper();
    const platform::Drive* drive = platform::DriveMap::FromEnvironment().Find(argument[0]);
    if (drive == nullptr) {
      error = Pick("Laufwerk %1 ist nicht zugeordnet", "drive %1 is not mapped").arg(reportName);
      return std::nullopt;
    }
    folder = QFile::decodeName(drive->Root().c_str());
  }
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) {
    error = Pick("'%1' gibt es nicht", "'%1' does not exist").arg(argument);
    return std::nullopt;
  }
  if (!QFileInfo(canonical).isDir()) {
    error = Pick("'%1' ist kein Ordner", "'%1' is not a folder").arg(argument);
    return std::nullopt;
  }
  if (reportName.isEmpty()) reportName = canonical;
  return Target{argument, QFile::encodeName(canonical).toStdString(), reportName};
}

}  // namespace report
