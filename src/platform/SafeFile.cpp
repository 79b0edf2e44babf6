#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QRandomGenerator>

#include "platform/Errors.h"
#include "platform/HostNames.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform {

namespace {

QString Decoded(const std::string& path) { return HostPathText(path); }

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

std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }

// The temporary file ReplaceFile is writing, for the termination handler.
// Set and cleared only while the termination signals are blocked, so the
// handler never sees half of it, and under pendingLock, so that the
// termination thread of EndAtOnceOnTermination does not either. The lock
// is held from before the file is made until its name is set, and from
// the rename until the file is gone, so that the thread never finds a
// temporary file on disk that it does not know of.
std::mutex pendingLock;
volatile sig_atomic_t pendingSet = 0;
int pendingFolder = -1;
char pendingName[NAME_MAX + 1];

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemovePendingAndEnd(int signalNumber) {
  if (pendingSet != 0) ::unlinkat(pendingFolder, pendingName, 0);
  // SA_RESETHAND has restored the default action and SA_NODEFER lets the
  // signal through at once: the process ends as the signal says.
  ::raise(signalNumber);
}

// Blocks the termination signals for its lifetime; a signal that arrives
// meanwhile is handled when they are unblocked.
class TerminationBlocked {
 public:
  TerminationBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kTerminationSignals) sigaddset(&set, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~TerminationBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationBlocked(const TerminationBlocked&) = delete;
  TerminationBlocked& operator=(const TerminationBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Both with pendingLock held.
void SetPending(int folder, const std::string& name) {
  pendingFolder = folder;
  std::strncpy(pendingName, name.c_str(), sizeof pendingName - 1);
  pendingName[sizeof pendingName - 1] = '\0';
  pendingSet = 1;
}

void ClearPending() { pendingSet = 0; }

[[noreturn]] void Invalid(const QString& why) { throw RuntimeError(kPathFileAccess, why); }

[[noreturn]] void Unreadable(int error) {
  throw RuntimeError(ErrorFromErrno(error), QStringLiteral("kann nicht gelesen werden (%1)")
                                               .arg(QString::fromLocal8Bit(std::strerror(error))));
}

bool Before(FileTime a, FileTime b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds < b.nanoseconds);
}

// `moment` rounded down to what a file system that stamps `sample` can
// tell apart: FAT keeps even seconds for changes and hundredths for births,
// old or foreign file systems whole seconds.
FileTime CoarsenedLike(FileTime moment, FileTime sample) {
  constexpr std::int32_t kHundredth = 10'000'000;
  if (sample.nanoseconds == 0) return {moment.seconds - (moment.seconds & 1), 0};
  if (sample.nanoseconds % kHundredth == 0) {
    return {moment.seconds, moment.nanoseconds - moment.nanoseconds % kHundredth};
  }
  return moment;
}

struct FileFacts {
  mode_t mode = 0;
  uid_t owner = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;
  FileTime born;
};

// The open file's facts; its birth time where the file system keeps one,
// its change time otherwise.
FileFacts FactsOf(int fd) {
  FileFacts facts;
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &stx) == 0) {
    facts.mode = stx.stx_mode;
    facts.owner = stx.stx_uid;
    facts.links = stx.stx_nlink;
    facts.size = static_cast<std::int64_t>(stx.stx_size);
    const statx_timestamp& born = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime : stx.stx_ctime;
    facts.born = {born.tv_sec, static_cast<std::int32_t>(born.tv_nsec)};
    return facts;
  }
  if (errno != ENOSYS) Unreadable(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Unreadable(errno);
  facts.mode = st.st_mode;
  facts.owner = st.st_uid;
  facts.links = st.st_nlink;
  facts.size = st.st_size;
  facts.born = {st.st_ctim.tv_sec, static_cast<std::int32_t>(st.st_ctim.tv_nsec)};
  return facts;
}

}  // namespace

const char* WriteStepName(WriteStep step) {
  switch (step) {
    case WriteStep::kNone: return "";
    case WriteStep::kOpenFolder: return "Öffnen des Ordners";
    case WriteStep::kCreate: return "Anlegen";
    case WriteStep::kWrite: return "Schreiben";
    case WriteStep::kSync: return "Sichern";
    case WriteStep::kClose: return "Schließen";
    case WriteStep::kRename: return "Umbenennen";
  }
  return "";
}

WriteOutcome ReplaceFile(const std::string& path, const QByteArray& content, unsigned mode) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {errno, WriteStep::kOpenFolder};

  // A hidden name of our own that no one can have planted in advance. It
  // is known to the termination handler from the moment it exists.
  std::string temporary;
  int fd = -1;
  {
    const TerminationBlocked blocked;
    const std::lock_guard<std::mutex> hold(pendingLock);
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temporary = TemporaryPrefix(name) + RandomSuffix();
      fd = ::openat(dir, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) SetPending(dir, temporary);
  }
  if (fd < 0) {
    const int error = errno;
    ::close(dir);
    return {error, WriteStep::kCreate};
  }

  WriteOutcome outcome;
  if (!WriteAll(fd, content.constData(), std::size_t(content.size()))) {
    outcome = {errno, WriteStep::kWrite};
  } else if (::fsync(fd) != 0) {
    // Some file systems report a full disk only when the data is flushed.
    outcome = {errno, WriteStep::kSync};
  }
  if (::close(fd) != 0 && outcome.Succeeded() && errno != EINTR) {
    outcome = {errno, WriteStep::kClose};
  }
  {
    const TerminationBlocked blocked;
    const std::lock_guard<std::mutex> hold(pendingLock);
    if (outcome.Succeeded() && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
      outcome = {errno, WriteStep::kRename};
    }
    ClearPending();
    if (!outcome.Succeeded()) ::unlinkat(dir, temporary.c_str(), 0);
  }
  ::close(dir);
  return outcome;
}

void RemoveTemporaryOnTermination() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kTerminationSignals) ::sigaction(signalNumber, &action, nullptr);
}

void EndAtOnceOnTermination() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kTerminationSignals) sigaddset(&set, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signalNumber = 0;
    while (::sigwait(&set, &signalNumber) != 0) {
    }
    {
      // Waits only while a temporary file's name is set, renamed or
      // removed; never while one is written.
      const std::lock_guard<std::mutex> hold(pendingLock);
      if (pendingSet != 0) ::unlinkat(pendingFolder, pendingName, 0);
      pendingSet = 0;
    }
    // Ended by the signal's default action, as the caller's parent expects.
    ::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
  }).detach();
}

FileTime FileClockNow() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return {now.tv_sec, static_cast<std::int32_t>(now.tv_nsec)};
}

SharedFolder::SharedFolder(const std::string& path) {
  // O_PATH: a folder that may be searched but not listed still serves.
  fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) ThrowErrno(errno, Decoded(path), true);
}

SharedFolder::~SharedFolder() { ::close(fd_); }

bool SharedFolder::Exists(const std::string& name) const {
  struct stat st {};
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SharedFolder::IsFolder(const std::string& name) const {
  struct stat st {};
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

int SharedFolder::Remove(const std::string& name) const {
  // On a read-only file system unlink fails even for a missing name.
  if (!Exists(name)) return 0;
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

QByteArray SharedFolder::ReadFresh(const std::string& name, qsizetype maxBytes,
                                   FileTime bornAfter) const {
  const int fd =
      ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) Invalid(QStringLiteral("ist ein symbolischer Verweis"));
    if (error == ENOENT) throw RuntimeError(kFileNotFound, QStringLiteral("ist nicht vorhanden"));
    Unreadable(error);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  const FileFacts facts = FactsOf(fd);
  if (!S_ISREG(facts.mode)) {
    Invalid(S_ISFIFO(facts.mode) ? QStringLiteral("ist eine benannte Pipe (FIFO)")
                                 : QStringLiteral("ist keine gewöhnliche Datei"));
  }
  if (facts.owner != ::geteuid()) Invalid(QStringLiteral("gehört einem anderen Benutzer"));
  // No name any more: removed between the open and now. A reader must not
  // hear of "0 links", but that the file is gone.
  if (facts.links == 0) throw RuntimeError(kFileNotFound, QStringLiteral("ist nicht vorhanden"));
  // A second name means the file was linked in from elsewhere: whoever
  // holds the other name may have written it at any time.
  if (facts.links != 1) {
    Invalid(QStringLiteral("hat %1 Verweise (harte Links) statt einem").arg(facts.links));
  }
  if (Before(facts.born, CoarsenedLike(bornAfter, facts.born))) {
    Invalid(QStringLiteral("wurde vor Beginn dieses Laufs angelegt"));
  }
  if (facts.size > maxBytes) {
    Invalid(QStringLiteral("ist mit %1 Byte zu lang").arg(qint64(facts.size)));
  }

  // Read one byte more than allowed, so that a file growing meanwhile is
  // noticed instead of cut.
  QByteArray content(maxBytes + 1, '\0');
  qsizetype filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd, content.data() + filled, std::size_t(content.size() - filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Unreadable(errno);
    if (got == 0) break;
    filled += got;
  }
  if (filled > maxBytes) Invalid(QStringLiteral("ist zu lang"));
  content.truncate(filled);
  return content;
}

int SharedFolder::RemoveLeftoverTemporaries(const std::string& name) const {
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return 0;
  }
  const std::string prefix = TemporaryPrefix(name);
  const uid_t me = ::geteuid();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.size() <= prefix.size() || !entryName.starts_with(prefix)) continue;
    struct stat st {};
    if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (::unlinkat(fd_, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
