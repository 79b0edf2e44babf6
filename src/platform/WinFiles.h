#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// The program's file routines on Windows paths ("C:\dir\name"), translated
// through DriveMap::FromEnvironment(). Errors are RuntimeError exceptions.

// The first entry that matches `pattern` (a path whose last component may
// hold the wildcards * and ?, matched case-insensitively) and `mask`: entries
// without hidden, system and folder attributes always match; hidden (2),
// system (4) and folder (16) entries only when their bit is in `mask`.
// Returns the entry's name without its folder, or an empty text when nothing
// matches. A last component without wildcards is looked up as it is (the
// host's case counts); an empty one or "*.*" matches every name. Names
// beginning with a dot are hidden. Throws RuntimeError(52) for a malformed
// path, 68 for an unmapped drive; a missing folder yields no match.
QString Dir(const QString& pattern, std::uint32_t mask);

// The attributes of a file or folder (Attribute bits), without following a
// link. Throws RuntimeError 53 when missing, 75 when access is refused.
std::uint32_t GetAttr(const QString& path);

// A file's length in bytes. Throws RuntimeError 53 when missing, 75 when
// access is refused.
std::int64_t FileLen(const QString& path);

// Deletes a file (not a folder, and no wildcards: those are error 52).
// Throws RuntimeError 53 when missing, 75 for a folder or when access is
// refused.
void Kill(const QString& path);

// The whole file, byte for byte. Throws RuntimeError 53 when missing, 75
// when it cannot be opened or read.
QByteArray ReadBinary(const QString& path);

}  // namespace platform
