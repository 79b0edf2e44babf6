#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// Files in a folder that other users may write to (the drive C: folder can
// be a shared one): written without following a planted link, read without
// following one or blocking on a planted FIFO, and trusted only when this
// run made them.
namespace platform {

// The step of ReplaceFile that failed.
enum class WriteStep {
  kNone,
  kOpenFolder,
  kCreate,
  kWrite,
  kSync,
  kClose,
  // The complete temporary file could not be renamed into place. With
  // ENOENT it had vanished: someone else removed or moved it.
  kRename,
};

// Why writing failed: the errno value of the failed step, 0 on success.
struct WriteOutcome {
  int error = 0;
  WriteStep step = WriteStep::kNone;
  bool Succeeded() const { return error == 0; }
};

// The German name of a step ("Anlegen", "Schreiben", ...), for messages.
const char* WriteStepName(WriteStep step);

// The permissions ReplaceFile gives a file, before the umask: private to
// the user, or as any newly created file.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kOrdinaryFileMode = 0666;

// Writes `content` into a new file of a random name in the folder of the
// absolute host path `path`, created exclusively without following links
// (with `mode` less the umask), checks every write, the flush to the disk
// and the close, and renames it over `path`. The rename replaces whatever name is there (a
// link is replaced, never its target); readers see either no file or the
// complete one. On failure the temporary file is removed and `path` is
// left as it was. Its name is "." + the file name + "." + a random suffix;
// RemoveLeftoverTemporaries finds the ones a killed writer left.
WriteOutcome ReplaceFile(const std::string& path, const QByteArray& content,
                         unsigned mode = kPrivateFileMode);

// For a program that writes with ReplaceFile and may be ended mid-write:
// from now on SIGTERM, SIGINT and SIGHUP first remove the temporary file
// that ReplaceFile is writing at that moment, then end the process as the
// signal would have. Call once, before the first ReplaceFile, while no
// other thread runs. A handled SIGTERM no longer ends a wait on a hanging
// file system (FUSE, NFS), so install it only when there is a file to
// remove.
void RemoveTemporaryOnTermination();

// For a program that must end at once on SIGTERM, SIGINT (Ctrl+C) or
// SIGHUP, even while one of its threads waits on a slow file system: from
// now on a thread of its own takes these signals, removes the temporary
// file that ReplaceFile is writing at that moment and ends the process as
// the signal would have. Call first thing in main, before any other thread
// starts, so that every thread leaves the signals to it.
void EndAtOnceOnTermination();

// A moment as file systems stamp files: seconds and nanoseconds since 1970.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// Now, by the clock the kernel stamps new files with (the coarse real-time
// clock), so that a file created after this call never carries an earlier
// time on a file system that keeps nanoseconds.
FileTime FileClockNow();

// A folder that other users may write to, held open by one descriptor:
// every name is looked up, read and removed relative to it and never
// through a link, so a folder swapped in its place meanwhile is not used.
class SharedFolder {
 public:
  // Opens the folder at the absolute host path `path` (which may itself be
  // reached through a link). Throws RuntimeError as ThrowErrno maps the
  // failure (76 for a missing folder).
  explicit SharedFolder(const std::string& path);
  // Takes over the open folder descriptor `openFolder`, which the
  // destructor closes.
  explicit SharedFolder(int openFolder) : fd_(openFolder) {}
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // True when any entry (a link, a FIFO, a folder too) is named `name`.
  bool Exists(const std::string& name) const;
  // Whether the entry `name` is a folder (not following a link).
  bool IsFolder(const std::string& name) const;

  // Removes the name `name` (never a link's target) when something is
  // there; nothing there is no error, even on a read-only file system.
  // Returns 0, or the errno value when the name stays (EISDIR for a folder,
  // EROFS, EPERM for another user's file in a sticky folder, ...).
  int Remove(const std::string& name) const;

  // Reads the whole file `name`, which must be a regular file owned by this
  // process's user with exactly one link, born (its birth time where the
  // file system keeps one, its change time otherwise) no earlier than
  // `bornAfter`, and no longer than `maxBytes`; opened without following a
  // link and without blocking. A file system that stamps coarsely (whole
  // or even seconds, hundredths) is granted its own granularity. Throws
  // RuntimeError whose detail is only a German phrase about the file, to
  // follow "sie" or its name: 53 "ist nicht vorhanden" (also when it was
  // removed while being opened); 75 for what is
  // refused ("ist ein symbolischer Verweis", "hat 2 Verweise (harte Links)
  // statt einem", "wurde vor Beginn dieses Laufs angelegt", ...); the
  // number ErrorFromErrno gives and "kann nicht gelesen werden (reason)"
  // for a failed read.
  QByteArray ReadFresh(const std::string& name, qsizetype maxBytes, FileTime bornAfter) const;

  // Removes the temporary files that ReplaceFile(<this folder>/`name`, ...)
  // left behind when it was ended mid-write: regular files of this user
  // only, named as ReplaceFile names them. Returns how many were removed.
  int RemoveLeftoverTemporaries(const std::string& name) const;

 private:
  int fd_ = -1;
};

}  // namespace platform
