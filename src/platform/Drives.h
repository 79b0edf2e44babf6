#pragma once

#include "platform/HostNames.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Replaces the whole drive map when set and not empty: "C=/home/me;D=/mnt/data",
// entries separated by ';', each a drive letter, '=', and an absolute host folder.
inline constexpr char kDriveMapVariable[] = "CLUSTOMAT_DRIVES";

// Windows paths outside every drive are written below this UNC prefix
// (\\localhost\usr\bin stands for /usr/bin), so that every host folder, the
// program's own among them, has a Windows name.
inline constexpr char16_t kHostRootPrefix[] = u"\\\\localhost\\";

// One drive: a letter that stands for a folder of the host.
class Drive {
 public:
  Drive(QChar letter, std::string root, QString label);

  // The drive letter, upper case.
  QChar Letter() const { return letter_; }
  // The absolute host folder, without a trailing slash unless it is "/".
  const std::string& Root() const { return root_; }
  // The volume's name or mount path, shown in the drive list.
  const QString& Label() const { return label_; }
  // The drive list entry: lower-case letter, colon, blank, label in
  // brackets ("c: [/home/me]").
  QString ListEntry() const;

 private:
  QChar letter_;
  std::string root_;
  QString label_;
};

// The map from drive letters to host folders.
class DriveMap {
 public:
  // The map in force: the one in CLUSTOMAT_DRIVES when the variable is set
  // and not empty, the default map otherwise. Cached while the variable keeps
  // its value, so calling it in a loop is cheap. The map lives as long as the
  // process, so the reference stays valid when the variable changes. The
  // first time it meets a value, it writes the map's Problems() to standard
  // error.
  static const DriveMap& FromEnvironment();
  // Parses the variable's syntax. Malformed entries are skipped and each is
  // named in Problems(); a later entry for the same letter replaces an
  // earlier one. Each label is the folder path.
  static DriveMap Parse(const QString& spec);
  // The same for the variable's bytes, so that a folder whose name is not
  // UTF-8 keeps its exact bytes.
  static DriveMap ParseBytes(std::string_view spec);
  // C: is the user's home folder ($HOME, or the account's home folder when
  // HOME is unset, empty or "/"; C: stays unmapped, with a problem, when
  // neither names a folder other than "/"); D: onward are the volumes of
  // DriveVolumes() (MountTable.h) in mount-table order, up to Z:. A volume
  // that is the home folder's own root is listed still.
  static DriveMap Default();

  // In German, what was wrong when the map was made: each malformed entry of
  // the variable, or why C: is unmapped. Empty for a sound map.
  const QStringList& Problems() const { return problems_; }
  // The map in the variable's syntax, so that another process (the helper)
  // resolves every letter to the very same folder. Throws RuntimeError(52)
  // naming the drive when a root holds a ';', which the syntax cannot carry.
  QByteArray ToVariable() const;

  // This map with drive `letter` standing for the absolute host folder
  // `root` instead (labelled with its path), added in letter order when the
  // map has no such drive.
  DriveMap WithDrive(QChar letter, const std::string& root) const;

  // The drives in letter order.
  const std::vector<Drive>& Drives() const { return drives_; }
  // The drive of a letter (either case), or nullptr when it is not mapped.
  const Drive* Find(QChar letter) const;
  // The drive list entries, in letter order.
  QStringList ListEntries() const;
  // The list entry of the drive that holds `hostPath` (the deepest root that
  // contains it), or of the first drive when none does; empty without drives.
  QString EntryFor(const std::string& hostPath) const;

  // Translates a Windows path ("X:\a\b", "x:", "X:\", or a path below
  // kHostRootPrefix) into a host path. '/' separates like '\'; "." and ".."
  // are resolved and never climb above the drive's root. Names are mapped by
  // WinNameToHost. Throws RuntimeError(68) for a drive that is not mapped or
  // another UNC host, and RuntimeError(52) for a text that is no absolute
  // Windows path or whose names hold a character no Windows name can (such
  // as the wildcards * and ?).
  std::string ToHostPath(QStringView winPath) const;
  // Translates an absolute host path into its Windows path below the drive
  // with the deepest root that contains it, or below kHostRootPrefix. The
  // root of a drive gives "X:\"; other folders carry no trailing backslash.
  // Throws RuntimeError(52) for a relative path.
  QString ToWinPath(std::string_view hostPath) const;

 private:
  std::vector<Drive> drives_;
  QStringList problems_;
};

}  // namespace platform
