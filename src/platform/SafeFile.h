#pragma once

#include <QByteArray>

#include <string>

// Files in a folder that other users may write to (the drive C: folder can
// be a shared one): written without following a planted link, read without
// following one or blocking on a planted FIFO.
namespace platform {

// Why writing failed: the errno value of the failed step, 0 on success.
struct WriteOutcome {
  int error = 0;
  // The step that failed ("Anlegen", "Schreiben", ...), for messages.
  const char* step = "";
  bool Succeeded() const { return error == 0; }
};

// The permissions ReplaceFile gives a file, before the umask: private to
// the user, or as any newly created file.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kOrdinaryFileMode = 0666;

// Writes `content` into a new file of a random name in the folder of the
// absolute host path `path`, created exclusively without following links
// (with `mode` less the umask), checks every write, the flush to the disk and the close, and
// renames it over `path`. The rename replaces whatever name is there (a
// link is replaced, never its target); readers see either no file or the
// complete one. On failure the temporary file is removed and `path` is
// left as it was.
WriteOutcome ReplaceFile(const std::string& path, const QByteArray& content,
                         unsigned mode = kPrivateFileMode);

// Reads the whole file at the absolute host path `path`, which must be a
// regular file owned by this process's user, opened without following a
// link and without blocking, and no longer than `maxBytes`. Throws
// RuntimeError(53) when nothing is there, and RuntimeError(75) with a
// German reason for a link, a FIFO or other non-regular entry, another
// owner, a longer file or a read error.
QByteArray ReadOwnFile(const std::string& path, qsizetype maxBytes);

// True when any entry (a link, a FIFO, a folder too) has the name `path`.
bool NameExists(const std::string& path);

// Removes the name `path` (never a link's target); nothing there is no
// error. Throws RuntimeError (as ThrowErrno maps it) when the name stays,
// for example because it is a folder.
void RemoveName(const std::string& path);

}  // namespace platform
