/*
 * Builds throwaway volumes for tests: FAT32, exFAT, NTFS or ext4 images, and two FUSE file systems
 * of the tests' own, one reporting block size 0 and one that stops answering. Each factory checks
 * for root, /dev/fuse and the tools it needs, then makes and formats a sparse image under work_,
 * attaches a loop device where needed, starts the watchdog through Guard, mounts at root_, and
 * waits until root_ really is a mount point. On any failure it fills whyNot and returns null, and
 * the destroyed volume's Undo unmounts, stops the FUSE process and detaches the loop device, as
 * does the destructor of a volume that succeeded.
 */
#include "support/ScopedVolume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The FUSE file system reporting block size 0. It serves the files listed
// in the file named by its second argument ("LENGTH PATH" a line) as zeros.
constexpr char kZeroBlockSizeScript[] = R"PY(
import errno, stat, sys, time
import fusepy as fuse

root, listing = sys.argv[1], sys.argv[2]
files, children = {}, {'/': set()}
with open(listing, encoding='utf-8') as lines:
    for line in lines:
        length, path = line.rstrip('\n').split(' ', 1)
        parts = path.split('/')
        folder = '/'
        for part in parts[:-1]:
            below = folder.rstrip('/') + '/' + part
            children[folder].add(part)
            children.setdefault(below, set())
            folder = below
        children[folder].add(parts[-1])
        files[folder.rstrip('/') + '/' + parts[-1]] = int(length)
started = time.time()


class ZeroBlockSize(fuse.Operations):
    def getattr(self, path, fh=None):
        times = dict(st_mtime=started, st_atime=started, st_ctime=started)
        if path in children:
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0, **times)
        if path in files:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=files[path], **times)
        raise fuse.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return ['.', '..'] + sorted(children[path])

    def read(self, path, size, offset, fh):
        return b'\0' * max(0, min(size, files[path] - offset))

    def statfs(self, path):
        return dict(f_bsize=0, f_frsize=0, f_blocks=0, f_bfree=0, f_bavail=0,
                    f_files=len(files), f_ffree=0, f_favail=0, f_namemax=255)


fuse.FUSE(ZeroBlockSize(), root, foreground=True, ro=True, nothreads=True)
)PY";

// A FUSE file system that answers until the file named by its second
// argument exists, and from then on keeps every request waiting.
constexpr char kNeverAnsweringScript[] = R"PY(
import errno, os, stat, sys, threading, time
import fusepy as fuse

root, flag = sys.argv[1], sys.argv[2]
started = time.time()
forever = threading.Event()


class NeverAnswering(fuse.Operations):
    def __call__(self, op, *args):
        if os.path.exists(flag):
            open(flag + '.stuck', 'w').close()
            forever.wait()
        return super().__call__(op, *args)

    def getattr(self, path, fh=None):
        if path != '/':
            raise fuse.FuseOSError(errno.ENOENT)
        return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_size=0,
                    st_mtime=started, st_atime=started, st_ctime=started)

    def readdir(self, path, fh):
        return ['.', '..']


fuse.FUSE(NeverAnswering(), root, foreground=True, nothreads=True, fsname='/dev/hung',
          attr_timeout=0, entry_timeout=0)
)PY";

// Undoes the mount, the loop device and the FUSE process once the test
// process has gone: $1 its pid, $2 the mount point, $3 the loop device or
// "", $4 the FUSE process or "". Twice, two seconds apart, for a mount
// tool that was still at work when the test process died.
constexpr char kWatchdogScript[] =
    "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
    "for round in 1 2; do "
    "umount -l \"$2\" 2>/dev/null; "
    "[ -n \"$4\" ] && kill \"$4\" 2>/dev/null; "
    "[ -n \"$3\" ] && losetup -d \"$3\" 2>/dev/null; "
    "sleep 2; done; exit 0";

// The result of RunTool: whether the tool exited with status 0, and its merged, trimmed output.
struct Outcome {
  bool succeeded = false;
  QString output;
};

// Runs a tool to its end (at most a minute), its output merged into a
// file: a mount tool leaves a daemon behind that would hold a pipe open.
// posix_spawn, not QProcess: QProcess starts its child the vfork way, which
// ThreadSanitizer cannot follow; the lock records of the starting thread
// are lost, and every run after a mount reports races that are none.
Outcome RunTool(const QString& program, const QStringList& arguments) {
  Outcome outcome;
  // This text stays as the output if the tool never starts, so callers can always report output.
  outcome.output = program + QStringLiteral(" cannot be started");
  QTemporaryFile output;
  // An empty program is what Tool returns for a missing tool.
  if (program.isEmpty() || !output.open()) return outcome;
  std::vector<std::string> items{program.toStdString()};
  for (const QString& argument : arguments) items.push_back(argument.toStdString());
  std::vector<char*> argv;
  for (std::string& item : items) argv.push_back(item.data());
  // argv must end with a null pointer. It points into items, which lives until the end of the
  // function.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error both go to the one temporary file, so their lines stay interleaved
  // as the tool wrote them.
  posix_spawn_file_actions_adddup2(&actions, output.handle(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.handle(), STDERR_FILENO);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pid_t ended = 0;
  // The loop polls every 5 ms without blocking until the tool ends or the minute is up. If waitpid
  // fails, it returns -1, which stops the loop and counts as failure.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    QThread::msleep(5);
  }
  // Once past the deadline, the tool is killed and then reaped, so no zombie stays behind.
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  output.seek(0);
  outcome.output = QString::fromLocal8Bit(output.readAll()).trimmed();
  // Success needs this very process to have ended normally with exit status 0. A killed or
  // signalled tool fails.
  outcome.succeeded = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

// The tool's path in the usual folders (root's PATH may lack the sbin ones).
QString Tool(const char* name) {
  // Returns an empty string when the tool is in none of the four folders.
  return QStandardPaths::findExecutable(
      QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Why FUSE mounts with the named tools cannot be made here; empty if they can.
QString WhyNoFuseMount(std::initializer_list<const char*> tools) {
  // The checks run in order: root first, then /dev/fuse, then each tool. The first one missing is
  // reported.
  if (::geteuid() != 0) return QStringLiteral("mounting a FUSE file system here needs root");
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return QStringLiteral("no /dev/fuse");
  for (const char* tool : tools) {
    if (Tool(tool).isEmpty()) return QStringLiteral("%1 is not installed").arg(tool);
  }
  return {};
}

// The interpreter that runs a FUSE file system of the tests' own: Debian's
// python3-fusepy is for the system's interpreter. Empty, with the reason in
// `whyNot`, where a FUSE mount or any of `tools` is not to be had.
QString FusePython(std::initializer_list<const char*> tools, QString& whyNot) {
  whyNot = WhyNoFuseMount(tools);
  if (!whyNot.isEmpty()) return {};
  // The system interpreter is preferred, and PATH is searched only where it is absent.
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                             ? QStringLiteral("/usr/bin/python3")
                             : Tool("python3");
  // The module is tried in a real run, since the interpreter can exist without fusepy.
  if (!RunTool(python, {QStringLiteral("-c"), QStringLiteral("import fusepy")}).succeeded) {
    whyNot = QStringLiteral("python3-fusepy is not installed");
    return {};
  }
  return python;
}

// A folder is a mount point when it and its parent lie on different devices. If either stat fails,
// the answer is false.
bool IsMountPoint(const std::string& folder) {
  struct stat self {};
  struct stat parent {};
  return ::stat(folder.c_str(), &self) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0 &&
         self.st_dev != parent.st_dev;
}

bool WriteFiles(const std::string& root, const std::vector<VolumeFile>& files, QString& whyNot) {
  // Files are filled with 64 KiB of 'v' at a time. For example, a length of 65537 is written as
  // 65536 bytes and then 1.
  const QByteArray block(1 << 16, 'v');
  for (const VolumeFile& file : files) {
    const QString path = QString::fromStdString(root + "/" + file.path);
    // Parent folders are made first, so nested paths such as "tief/a/b/c/million" can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    bool written = out.open(QIODevice::WriteOnly);
    // A length of 0 skips the loop and leaves an empty file.
    for (std::int64_t left = file.length; written && left > 0; left -= block.size()) {
      const qint64 piece = std::min<std::int64_t>(left, block.size());
      written = out.write(block.constData(), piece) == piece;
    }
    // A failed flush counts too, since a full or unservable volume may refuse only the buffered
    // rest.
    if (!written || !out.flush()) {
      whyNot = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
      return false;
    }
  }
  return true;
}

}  // namespace

// The mount point is the folder mnt inside the volume's own temporary tree.
ScopedVolume::ScopedVolume() : root_(work_.Path("mnt")) { work_.AddFolder("mnt"); }

// Undo runs whether the factory succeeded or gave up partway.
ScopedVolume::~ScopedVolume() { Undo(); }

void ScopedVolume::Undo() {
  // The watchdog is killed first, so it cannot start tearing down alongside Undo.
  if (watchdogPid_ != 0) ::kill(static_cast<pid_t>(watchdogPid_), SIGKILL);
  watchdogPid_ = 0;
  if (hangs_) {
    // An unmount would wait on the hung volume too: its process goes
    // first, which fails every waiting request, and the mount is detached.
    ::kill(static_cast<pid_t>(fusePid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(fusePid_), nullptr, 0);
    // fusePid_ is cleared, so the ordinary SIGTERM step below skips this process.
    fusePid_ = 0;
    if (stuckPid_ != 0) {
      ::kill(static_cast<pid_t>(stuckPid_), SIGKILL);
      ::waitpid(static_cast<pid_t>(stuckPid_), nullptr, 0);
      // The stat process holding the serving thread is killed and reaped as well.
      stuckPid_ = 0;
    }
    // A lazy unmount detaches the mount point without waiting on the dead file system.
    RunTool(Tool("umount"), {QStringLiteral("-l"), QString::fromStdString(root_)});
    mounted_ = false;
    hangs_ = false;
  }
  // A plain unmount is tried first, and the lazy one only if that fails.
  if (mounted_ && !RunTool(Tool("umount"), {QString::fromStdString(root_)}).succeeded) {
    // Busy (a test left a file open): detach it now, it goes once free.
    RunTool(Tool("umount"), {QStringLiteral("-l"), QString::fromStdString(root_)});
  }
  // mounted_ is cleared on every path, so a second Undo does not unmount again.
  mounted_ = false;
  if (fusePid_ != 0) {
    // Unmounted, it has nothing left to serve, but would take its time to
    // notice.
    ::kill(static_cast<pid_t>(fusePid_), SIGTERM);
    // Sending signal 0 only tests whether the pid still exists.
    const auto alive = [this] { return ::kill(static_cast<pid_t>(fusePid_), 0) == 0; };
    // The process gets up to 100 checks 20 ms apart, about two seconds, before SIGKILL.
    for (int wait = 0; wait < 100 && alive(); ++wait) QThread::msleep(20);
    if (alive()) ::kill(static_cast<pid_t>(fusePid_), SIGKILL);
    fusePid_ = 0;
  }
  // The loop device is detached last, after nothing is mounted from it.
  if (!loopDevice_.empty()) {
    RunTool(Tool("losetup"), {QStringLiteral("-d"), QString::fromStdString(loopDevice_)});
    loopDevice_.clear();
  }
}

// Passes the watchdog $0 "watchdog", then this process's pid, root_, the loop device or "", and
// the FUSE pid or "". Callers therefore run Guard after setting loopDevice_ or fusePid_ and before
// mounting, so a test process that dies still gets its mount undone.
void ScopedVolume::Guard() {
  QProcess::startDetached(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QString::fromLatin1(kWatchdogScript), QStringLiteral("watchdog"),
       QString::number(QCoreApplication::applicationPid()), QString::fromStdString(root_),
       QString::fromStdString(loopDevice_), fusePid_ != 0 ? QString::number(fusePid_) : QString()},
      QString(), &watchdogPid_);
}

// Polls every 20 ms for up to ten seconds. It stops early with false once a FUSE process of ours
// has died, since nothing will mount then.
bool ScopedVolume::WaitForMount() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (IsMountPoint(root_)) return true;
    // Tools that mount by themselves leave fusePid_ at 0, so only the timeout applies to them.
    if (fusePid_ != 0 && ::kill(static_cast<pid_t>(fusePid_), 0) != 0) return false;
    QThread::msleep(20);
  }
  return false;
}

std::unique_ptr<ScopedVolume> ScopedVolume::Exfat(const std::string& clusterSize,
                                                  std::uint64_t imageBytes,
                                                  const std::vector<VolumeFile>& files,
                                                  QString& whyNot) {
  // Any missing requirement is reported before anything is created.
  whyNot = WhyNoFuseMount({"losetup", "mkfs.exfat", "mount.exfat-fuse", "umount"});
  if (!whyNot.isEmpty()) return nullptr;
  std::unique_ptr<ScopedVolume> volume(new ScopedVolume());
  const QString image = QString::fromStdString(volume->work_.Path("exfat.img"));
  QFile sparse(image);
  // Resizing an empty file makes a sparse image of imageBytes that takes no space until written.
  if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(static_cast<qint64>(imageBytes))) {
    whyNot = QStringLiteral("cannot make the image: ") + sparse.errorString();
    return nullptr;
  }
  sparse.close();
  // The cluster size is handed to mkfs.exfat as given, in that tool's own syntax.
  const Outcome made = RunTool(Tool("mkfs.exfat"), {QStringLiteral("-c"),
                                                    QString::fromStdString(clusterSize), image});
  if (!made.succeeded) {
    whyNot = QStringLiteral("mkfs.exfat failed: ") + made.output;
    return nullptr;
  }
  // With --show, losetup prints the device it picked, which becomes the loop device.
  const Outcome loop = RunTool(Tool("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image});
  if (!loop.succeeded) {
    whyNot = QStringLiteral("no loop device: ") + loop.output;
    return nullptr;
  }
  // The device is recorded before Guard, so the watchdog can detach it.
  volume->loopDevice_ = loop.output.toStdString();
  volume->Guard();
  const Outcome mount = RunTool(Tool("mount.exfat-fuse"),
                                {QString::fromStdString(volume->loopDevice_),
                                 QString::fromStdString(volume->root_)});
  // mounted_ is set even when the wait fails next, so Undo still unmounts.
  volume->mounted_ = mount.succeeded;
  if (!mount.succeeded || !volume->WaitForMount()) {
    whyNot = QStringLiteral("mount.exfat-fuse failed: ") + mount.output;
    return nullptr;
  }
  // Files are written through the mount, so they land in the file system's own layout.
  if (!WriteFiles(volume->root_, files, whyNot)) return nullptr;
  return volume;
}

std::unique_ptr<ScopedVolume> ScopedVolume::Fat32(int sectorsPerCluster, std::uint64_t imageBytes,
                                                  const std::vector<VolumeFile>& files,
                                                  QString& whyNot) {
  // FAT32 goes through fusefat straight from the image file, so no loop device is made.
  whyNot = WhyNoFuseMount({"mkfs.vfat", "fusefat", "umount"});
  if (!whyNot.isEmpty()) return nullptr;
  std::unique_ptr<ScopedVolume> volume(new ScopedVolume());
  const QString image = QString::fromStdString(volume->work_.Path("fat32.img"));
  QFile sparse(image);
  if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(static_cast<qint64>(imageBytes))) {
    whyNot = QStringLiteral("cannot make the image: ") + sparse.errorString();
    return nullptr;
  }
  sparse.close();
  // For example, -s 8 asks for clusters of eight sectors.
  const Outcome made =
      RunTool(Tool("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-s"),
                                  QString::number(sectorsPerCluster), image});
  if (!made.succeeded) {
    whyNot = QStringLiteral("mkfs.vfat failed: ") + made.output;
    return nullptr;
  }
  volume->Guard();
  // The option "rw+" is passed so that fusefat allows writing.
  const Outcome mount = RunTool(Tool("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"),
                                                  image, QString::fromStdString(volume->root_)});
  volume->mounted_ = mount.succeeded;
  if (!mount.succeeded || !volume->WaitForMount()) {
    whyNot = QStringLiteral("fusefat failed: ") + mount.output;
    return nullptr;
  }
  // fusefat mounts volumes it cannot then serve (large clusters).
  if (!WriteFiles(volume->root_, files, whyNot)) {
    // The write error is kept inside the new message.
    whyNot = QStringLiteral("fusefat mounts the image but cannot serve it (%1)").arg(whyNot);
    return nullptr;
  }
  return volume;
}

// This shared path serves NTFS and ext4. The format tool gets makeArguments followed by the image.
// The mount tool gets mountArguments followed by the device and root_. The device is a loop
// device, or the image file itself when imageFile is true, in which case losetup is not run.
std::unique_ptr<ScopedVolume> ScopedVolume::OnLoopDevice(std::uint64_t imageBytes,
                                                        const char* make,
                                                        const QStringList& makeArguments,
                                                        const char* mount,
                                                        const QStringList& mountArguments,
                                                        QString& whyNot, bool imageFile) {
  std::unique_ptr<ScopedVolume> volume(new ScopedVolume());
  const QString image = QString::fromStdString(volume->work_.Path("volume.img"));
  QFile sparse(image);
  if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(static_cast<qint64>(imageBytes))) {
    whyNot = QStringLiteral("cannot make the image: ") + sparse.errorString();
    return nullptr;
  }
  sparse.close();
  const Outcome made = RunTool(Tool(make), makeArguments + QStringList{image});
  if (!made.succeeded) {
    whyNot = QStringLiteral("%1 failed: %2").arg(QLatin1StringView(make), made.output);
    return nullptr;
  }
  QString device = image;
  if (!imageFile) {
    const Outcome loop =
        RunTool(Tool("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image});
    if (!loop.succeeded) {
      whyNot = QStringLiteral("no loop device: ") + loop.output;
      return nullptr;
    }
    volume->loopDevice_ = loop.output.toStdString();
    device = loop.output;
  }
  volume->Guard();
  const Outcome mounted = RunTool(
      Tool(mount), mountArguments + QStringList{device, QString::fromStdString(volume->root_)});
  volume->mounted_ = mounted.succeeded;
  if (!mounted.succeeded || !volume->WaitForMount()) {
    whyNot = QStringLiteral("%1 failed: %2").arg(QLatin1StringView(mount), mounted.output);
    return nullptr;
  }
  return volume;
}

std::unique_ptr<ScopedVolume> ScopedVolume::Ntfs(std::uint64_t clusterBytes,
                                                 std::uint64_t imageBytes, QString& whyNot,
                                                 bool imageFile) {
  whyNot = WhyNoFuseMount({"losetup", "mkntfs", "ntfs-3g", "umount"});
  if (!whyNot.isEmpty()) return nullptr;
  // -F -Q -c are passed to mkntfs, the last with clusterBytes. ntfs-3g gets no extra arguments.
  return OnLoopDevice(imageBytes, "mkntfs",
                      {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-c"),
                       QString::number(clusterBytes)},
                      "ntfs-3g", {}, whyNot, imageFile);
}

// ext4 is mounted by the kernel, not through FUSE, so only root is needed and /dev/fuse goes
// unchecked.
std::unique_ptr<ScopedVolume> ScopedVolume::Ext4(std::uint64_t blockBytes,
                                                 std::uint64_t imageBytes, QString& whyNot) {
  if (::geteuid() != 0) {
    whyNot = QStringLiteral("mounting a loop device here needs root");
    return nullptr;
  }
  for (const char* tool : {"losetup", "mke2fs", "mount", "umount"}) {
    if (Tool(tool).isEmpty()) {
      whyNot = QStringLiteral("%1 is not installed").arg(QLatin1StringView(tool));
      return nullptr;
    }
  }
  QStringList make{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"),
                   QStringLiteral("ext4")};
  // A blockBytes of 0 leaves the block size to mke2fs.
  if (blockBytes != 0) make << QStringLiteral("-b") << QString::number(blockBytes);
  return OnLoopDevice(imageBytes, "mke2fs", make, "mount",
                      {QStringLiteral("-t"), QStringLiteral("ext4")}, whyNot);
}

std::unique_ptr<ScopedVolume> ScopedVolume::ZeroBlockSize(const std::vector<VolumeFile>& files,
                                                          QString& whyNot) {
  // Besides python3 with fusepy, only umount is needed.
  const QString python = FusePython({"python3", "umount"}, whyNot);
  if (python.isEmpty()) return nullptr;
  std::unique_ptr<ScopedVolume> volume(new ScopedVolume());
  QByteArray listing;
  for (const VolumeFile& file : files) {
    // One "LENGTH PATH" line per file, the format the script splits on its first blank.
    listing += QByteArray::number(static_cast<qlonglong>(file.length)) + ' ' +
               QByteArray::fromStdString(file.path) + '\n';
  }
  volume->work_.AddFile("listing", listing);
  volume->work_.AddFile("zero.py", QByteArray(kZeroBlockSizeScript));

  QProcess fuse;
  fuse.setProgram(python);
  fuse.setArguments({QString::fromStdString(volume->work_.Path("zero.py")),
                     QString::fromStdString(volume->root_),
                     QString::fromStdString(volume->work_.Path("listing"))});
  // The script's output and errors share one log, which is read back if the mount fails.
  fuse.setStandardOutputFile(QString::fromStdString(volume->work_.Path("fuse.log")));
  fuse.setStandardErrorFile(QString::fromStdString(volume->work_.Path("fuse.log")),
                            QIODevice::Append);
  // Started detached, the process is not our child. Undo can only signal it, not reap it.
  if (!fuse.startDetached(&volume->fusePid_)) {
    whyNot = QStringLiteral("cannot start python3");
    return nullptr;
  }
  volume->Guard();
  // The wait gives up early if the interpreter exits, for instance when fusepy or FUSE refuses.
  volume->mounted_ = volume->WaitForMount();
  if (!volume->mounted_) {
    QFile log(QString::fromStdString(volume->work_.Path("fuse.log")));
    log.open(QIODevice::ReadOnly);
    whyNot = QStringLiteral("the FUSE file system did not mount: ") +
             QString::fromLocal8Bit(log.readAll()).trimmed();
    return nullptr;
  }
  return volume;
}

// Holds lengths around 4 KiB and 64 KiB boundaries, empty and deep paths, and twenty small files.
std::vector<VolumeFile> MixedFiles() {
  std::vector<VolumeFile> files = {
      {"leer", 0},           {"klein/eins", 1},      {"klein/hundert", 100},
      {"klein/fast4k", 4095}, {"mittel/4k", 4096},    {"mittel/fast64k", 65535},
      {"mittel/64k", 65536},  {"mittel/64k+1", 65537}, {"gross/128k+1", 131073},
      {"tief/a/b/c/million", 1000000}, {"gross/4m+1", 4194305}};
  for (int n = 1; n <= 20; ++n) {
    // Lengths are 37·n²+1: 38 for n = 1, up to 14801 for n = 20.
    files.push_back({"viele/datei" + std::to_string(n) + ".txt", 37 * n * n + 1});
  }
  return files;
}

// The net size is the plain sum of file lengths, without any rounding to clusters.
std::uint64_t NetBytesOf(const std::vector<VolumeFile>& files) {
  std::uint64_t net = 0;
  for (const VolumeFile& file : files) net += static_cast<std::uint64_t>(file.length);
  return net;
}

// Rounds each length up to whole clusters. With 4096-byte clusters, 4097 takes 8192, 4096 takes
// 4096, and 0 takes 0.
std::uint64_t AllocatedBytesOf(const std::vector<VolumeFile>& files, std::uint64_t clusterBytes) {
  std::uint64_t allocated = 0;
  for (const VolumeFile& file : files) {
    const auto length = static_cast<std::uint64_t>(file.length);
    allocated += (length + clusterBytes - 1) / clusterBytes * clusterBytes;
  }
  return allocated;
}

// Returns the block size that stat reports for the file system holding folder, or 0 if stat fails.
std::uint64_t StatBlockSize(const std::string& folder) {
  const Outcome stat = RunTool(Tool("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                              QStringLiteral("%S"), QString::fromStdString(folder)});
  return stat.succeeded ? stat.output.toULongLong() : 0;
}

std::unique_ptr<ScopedVolume> ScopedVolume::NeverAnswering(QString& whyNot) {
  const QString python = FusePython({"python3", "umount", "stat"}, whyNot);
  if (python.isEmpty()) return nullptr;
  std::unique_ptr<ScopedVolume> volume(new ScopedVolume());
  // The flag file named here does not exist yet, so the file system answers normally until it is
  // created.
  volume->work_.AddFile("hung.py", QByteArray(kNeverAnsweringScript));
  const std::string flag = volume->work_.Path("hang");
  // Started the plain way, not detached: the suite reaps it when it ends.
  std::vector<std::string> items{python.toStdString(), volume->work_.Path("hung.py"),
                                 volume->root_, flag};
  std::vector<char*> argv;
  for (std::string& item : items) argv.push_back(item.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Unlike ZeroBlockSize, this process is our child, so Undo can reap it with waitpid.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    whyNot = QStringLiteral("cannot start python3");
    return nullptr;
  }
  volume->fusePid_ = pid;
  volume->Guard();
  volume->mounted_ = volume->WaitForMount();
  if (!volume->mounted_) {
    whyNot = QStringLiteral("the FUSE file system did not mount");
    return nullptr;
  }
  // From here Undo takes the hung path: it kills the FUSE process before any unmount.
  volume->hangs_ = true;
  // Creating the flag makes every later request block forever.
  volume->work_.AddFile("hang", "");
  // A process of the volume's own takes the one serving thread, so that
  // no request of the test's is the one stuck beyond every signal.
  std::vector<std::string> statItems{Tool("stat").toStdString(), volume->root_ + "/x"};
  std::vector<char*> statArgv;
  for (std::string& item : statItems) statArgv.push_back(item.data());
  statArgv.push_back(nullptr);
  pid_t stuck = 0;
  // Its complaint when the volume goes at the end is no news.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The stat process's error output is sent to /dev/null.
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&stuck, statArgv[0], &quiet, nullptr, statArgv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    whyNot = QStringLiteral("cannot start stat");
    return nullptr;
  }
  volume->stuckPid_ = stuck;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The script writes flag.stuck when it starts blocking a request, proof that stat now holds its
  // single serving thread.
  while (!QFileInfo::exists(QString::fromStdString(flag + ".stuck"))) {
    if (std::chrono::steady_clock::now() > until) {
      whyNot = QStringLiteral("the FUSE file system never took its first request");
      return nullptr;
    }
    QThread::msleep(10);
  }
  return volume;
}

// Looks the tool up in the usual folders and reports whether it exited with status 0 within the
// minute RunTool allows.
bool RunsCleanly(const char* name, const QStringList& arguments) {
  return RunTool(Tool(name), arguments).succeeded;
}

}  // namespace testsupport
