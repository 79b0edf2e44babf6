#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QString>

#include "platform/Errors.h"

#include <cerrno>

namespace platform {

namespace {

QString Decoded(const std::string& path) { return QString::fromStdString(path); }

// A write that the kernel cut short goes on where it stopped.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string RandomSuffix() {
  return QByteArray::number(QRandomGenerator::system()->generate64(), 36).toStdString();
}

[[noreturn]] void Invalid(const std::string& path, const QString& why) {
  throw RuntimeError(kPathFileAccess, Decoded(path) + QStringLiteral(" ") + why);
}

}  // namespace

WriteOutcome ReplaceFile(const std::string& path, const QByteArray& content, unsigned mode) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {errno, "Öffnen des Ordners"};

  // A hidden name of our own that no one can have planted in advance.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = "." + name + "." + RandomSuffix();
    fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    ::close(dir);
    return {error, "Anlegen"};
  }

  WriteOutcome outcome;
  if (!WriteAll(fd, content.constData(), std::size_t(content.size()))) {
    outcome = {errno, "Schreiben"};
  } else if (::fsync(fd) != 0) {
    // Some file systems report a full disk only when the data is flushed.
    outcome = {errno, "Sichern"};
  }
  if (::close(fd) != 0 && outcome.Succeeded() && errno != EINTR) outcome = {errno, "Schließen"};
  if (outcome.Succeeded() && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    outcome = {errno, "Umbenennen"};
  }
  if (!outcome.Succeeded()) ::unlinkat(dir, temporary.c_str(), 0);
  ::close(dir);
  return outcome;
}

QByteArray ReadOwnFile(const std::string& path, qsizetype maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) Invalid(path, QStringLiteral("ist ein symbolischer Verweis"));
    if (error == ENOENT) throw RuntimeError(kFileNotFound, Decoded(path));
    ThrowErrno(error, Decoded(path));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowErrno(errno, Decoded(path));
  if (!S_ISREG(st.st_mode)) {
    Invalid(path, S_ISFIFO(st.st_mode) ? QStringLiteral("ist eine benannte Pipe (FIFO)")
                                       : QStringLiteral("ist keine gewöhnliche Datei"));
  }
  if (st.st_uid != ::geteuid()) Invalid(path, QStringLiteral("gehört einem anderen Benutzer"));
  if (st.st_size > maxBytes) {
    Invalid(path, QStringLiteral("ist mit %1 Byte zu lang").arg(qint64(st.st_size)));
  }

  // Read one byte more than allowed, so that a file growing meanwhile is
  // noticed instead of cut.
  QByteArray content(maxBytes + 1, '\0');
  qsizetype filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd, content.data() + filled, std::size_t(content.size() - filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(errno, Decoded(path));
    if (got == 0) break;
    filled += got;
  }
  if (filled > maxBytes) Invalid(path, QStringLiteral("ist zu lang"));
  content.truncate(filled);
  return content;
}

bool NameExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void RemoveName(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, Decoded(path));
}

}  // namespace platform
