/*
 * Tests ReplaceFile, which writes a whole file under a target name without leaving a temporary
 * file behind, and SharedFolder, which reads, removes and cleans up files in a folder under checks
 * on type, owner, link count, size and birth time. Each test builds its files in a TempTree. Some
 * tests mount a small tmpfs through ScopedMount and skip when that needs root. The last test forks
 * writers and signals them mid-write, to show that the termination set-ups in platform remove the
 * temporary file and still end the process by the signal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "support/FileClock.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::FileTime;
using platform::SharedFolder;
using platform::ReplaceFile;
using platform::RuntimeError;
using testsupport::ScopedMount;
using testsupport::TempTree;

// Gives "<missing>" for a file that cannot be opened, so an absent file never compares equal to an
// empty one.
QByteArray Contents(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every name in `folder`, hidden ones too, so a temporary file left behind shows.
QStringList Names(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A symlink planted at the target name must itself be replaced, and the file it points at must
// keep its bytes.
TEST(ReplaceFileTest, WritesAPrivateFileAndReplacesAPlantedLinkNotItsTarget) {
  TempTree tree;
  tree.AddFolder("c");
  tree.AddFile("victim", "keep me");
  tree.AddSymlink("c/result", tree.Path("victim"));

  const platform::WriteOutcome outcome = ReplaceFile(tree.Path("c/result"), "record");

  EXPECT_TRUE(outcome.Succeeded()) << platform::WriteStepName(outcome.step) << ": " << outcome.error;
  EXPECT_EQ(Contents(tree.Path("victim")), QByteArray("keep me"));
  EXPECT_FALSE(fs::is_symlink(tree.Path("c/result")));
  EXPECT_EQ(Contents(tree.Path("c/result")), QByteArray("record"));
  // Masking with perms::all drops the special bits, so the check is that the new file is exactly
  // owner read and write, 0600.
  EXPECT_EQ(fs::status(tree.Path("c/result")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Only "result" may remain: a temporary name left in the folder would show here as a second
  // entry.
  EXPECT_EQ(Names(tree.Path("c")), QStringList{"result"});
}

// A folder at the target name must fail with EISDIR and leave the folder and its contents as they
// were.
TEST(ReplaceFileTest, FailuresLeaveNoTemporaryFileAndTellTheErrno) {
  TempTree tree;
  tree.AddFolder("c/result");
  tree.AddFile("c/result/inside", "x");
  platform::WriteOutcome outcome = ReplaceFile(tree.Path("c/result"), "record");
  EXPECT_EQ(outcome.error, EISDIR);
  EXPECT_EQ(Names(tree.Path("c")), QStringList{"result"});
  EXPECT_EQ(Contents(tree.Path("c/result/inside")), QByteArray("x"));

  // A missing parent folder already fails at the kOpenFolder step, before any temporary file could
  // be made.
  outcome = ReplaceFile(tree.Path("gone/result"), "record");
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_EQ(outcome.step, platform::WriteStep::kOpenFolder);
}

// A volume that cannot take the 44 bytes must give ENOSPC, not a truncated or empty result and not
// a leftover temporary file.
TEST(ReplaceFileTest, AFullDiskIsAnErrorNotAnEmptyFile) {
  TempTree tree;
  tree.AddFolder("full");
  ScopedMount mount(ScopedMount::Tmpfs(tree.Path("full"), "16k"), tree.Path("full"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // Fill it to the last block.
  QFile filler(QString::fromStdString(tree.Path("full/filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
  const QByteArray block(4096, 'f');
  // The loop stops at the first short write or failed flush, which is when the 16k tmpfs has no
  // block left.
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  filler.close();

  const platform::WriteOutcome outcome = ReplaceFile(tree.Path("full/result"), QByteArray(44, 'r'));
  EXPECT_EQ(outcome.error, ENOSPC) << platform::WriteStepName(outcome.step);
  EXPECT_EQ(Names(tree.Path("full")), QStringList{"filler"});
}

// The moment a fresh file must not be older than: just before the test's
// own files are made, so that they count as born of the run.
FileTime Earlier() {
  FileTime now = platform::FileClockNow();
  // Only the seconds field is moved back, so the fraction of the current time stays valid.
  now.seconds -= 1;
  return now;
}

// The German reason SharedFolder::ReadFresh gives, or "read" when it read.
std::string Refusal(const SharedFolder& folder, const std::string& name, FileTime bornAfter,
                    int* number = nullptr) {
  try {
    // The size limit is 100 bytes here, so the 101-byte "long" file is refused through this
    // helper.
    folder.ReadFresh(name, 100, bornAfter);
    return "read";
  } catch (const RuntimeError& error) {
    // The error number is stored only when the caller passes somewhere to put it.
    if (number != nullptr) *number = error.Number();
    return error.Detail().toStdString();
  }
}

TEST(SharedFolderTest, ReadsOnlyAFreshRegularFileOfTheUserWithOneLinkWithoutBlocking) {
  TempTree tree;
  const FileTime before = Earlier();
  tree.AddFile("record", "QZ reason");
  tree.AddFile("target", "not to be read");
  tree.AddSymlink("link", tree.Path("target"));
  // Opening a FIFO for reading with no writer would block, which is why the elapsed time is
  // checked below.
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  tree.AddFolder("folder");
  tree.AddFile("long", QByteArray(101, 'l'));
  tree.AddFile("linked", "an old record");
  // After this the file has two names, so its link count is 2, which the refusal for "linked" has
  // to report.
  tree.AddHardLink("second-name", "linked");
  const SharedFolder folder(tree.Root());

  EXPECT_EQ(folder.ReadFresh("record", 100, before), QByteArray("QZ reason"));
  // The limit includes its own value: 101 bytes pass with a limit of 101 but are refused with 100.
  EXPECT_EQ(folder.ReadFresh("long", 101, before).size(), 101);

  // Each refused case checks the error number and only a part of the reason, so the reason may
  // carry more text around it.
  const struct {
    const char* name;
    int number;
    const char* reason;
  } refused[] = {
      {"link", platform::kPathFileAccess, "ist ein symbolischer Verweis"},
      {"fifo", platform::kPathFileAccess, "ist eine benannte Pipe"},
      {"folder", platform::kPathFileAccess, "ist keine gewöhnliche Datei"},
      {"long", platform::kPathFileAccess, "zu lang"},
      {"linked", platform::kPathFileAccess, "hat 2 Verweise (harte Links)"},
      {"missing", platform::kFileNotFound, "ist nicht vorhanden"},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : refused) {
    int number = 0;
    const std::string reason = Refusal(folder, c.name, before, &number);
    EXPECT_EQ(number, c.number) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
  // All six refusals, the FIFO among them, must finish within 2 seconds, so none of the checks may
  // wait on the file.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(SharedFolderTest, AFileBornBeforeTheRunIsRefusedWhereverItCameFrom) {
  TempTree tree;
  tree.AddFolder("c");
  tree.AddFile("old-here", "written before");
  tree.AddFile("c/old-moved", "written before");
  tree.AddFile("c/old-linked", "written before");
  const SharedFolder folder(tree.Path("c"));
  // Waits until the file clock has moved past the old files' times, so that "run" is strictly
  // later than their birth.
  ASSERT_TRUE(testsupport::WaitTillFileClockPasses(tree.Path("c/old-linked")));
  const FileTime run = platform::FileClockNow();
  // Moved in, or linked in with the first name removed: one link, the
  // user's, and still born before the run.
  fs::rename(tree.Path("c/old-moved"), tree.Path("c/moved"));
  // A hard link followed by removing the first name leaves one link owned by the user, so only the
  // birth time can refuse it.
  fs::create_hard_link(tree.Path("c/old-linked"), tree.Path("c/linked"));
  fs::remove(tree.Path("c/old-linked"));
  tree.AddFile("c/fresh", "written now");

  struct statx stx {};
  ASSERT_EQ(::statx(AT_FDCWD, tree.Path("c/fresh").c_str(), 0, STATX_BTIME, &stx), 0);
  // The fresh file is read before the skip below, so this check runs even on file systems without
  // a birth time.
  EXPECT_EQ(folder.ReadFresh("fresh", 100, run), QByteArray("written now"));
  // Without a birth time, the rename would update the change time and "moved" would look fresh, so
  // the refusals cannot be tested.
  if ((stx.stx_mask & STATX_BTIME) == 0) {
    GTEST_SKIP() << "this file system keeps no birth time; a move changes the change time";
  }
  for (const char* name : {"moved", "linked"}) {
    EXPECT_EQ(Refusal(folder, name, run), "wurde vor Beginn dieses Laufs angelegt") << name;
  }
}

TEST(SharedFolderTest, RefusesAFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempTree tree;
  const FileTime before = Earlier();
  tree.AddFile("foreign", "planted");
  // Handing the file to uid and gid 65534 makes it another user's file, so the ownership check
  // refuses it.
  ASSERT_EQ(::chown(tree.Path("foreign").c_str(), 65534, 65534), 0);
  EXPECT_EQ(Refusal(SharedFolder(tree.Root()), "foreign", before), "gehört einem anderen Benutzer");
}

TEST(SharedFolderTest, RemovesTheNameOnlyAndSaysWhyANameStays) {
  TempTree tree;
  tree.AddFile("target", "stays");
  tree.AddSymlink("link", tree.Path("target"));
  tree.AddFolder("folder");
  const SharedFolder folder(tree.Root());

  // Remove returns an errno value, and 0 both for a removed name and for a name that was never
  // there.
  EXPECT_EQ(folder.Remove("link"), 0);
  EXPECT_EQ(folder.Remove("missing"), 0);
  EXPECT_FALSE(folder.Exists("link"));
  EXPECT_EQ(Contents(tree.Path("target")), QByteArray("stays"));

  // A folder is not removed: the call gives EISDIR and the folder stays.
  EXPECT_EQ(folder.Remove("folder"), EISDIR);
  EXPECT_TRUE(folder.Exists("folder"));
  EXPECT_TRUE(folder.IsFolder("folder"));
  EXPECT_FALSE(folder.IsFolder("target"));

  // Nothing there on a read-only volume is no error; something there is.
  tree.AddFolder("ro");
  ScopedMount mount(ScopedMount::Tmpfs(tree.Path("ro"), "16k"), tree.Path("ro"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  tree.AddFile("ro/old", "stays");
  // The volume is remounted read-only only after "old" was written, so one name exists and one
  // does not on the read-only volume.
  ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-o"), QStringLiteral("remount,ro"),
                               QString::fromStdString(tree.Path("ro"))}),
            0);
  const SharedFolder readOnly(tree.Path("ro"));
  EXPECT_EQ(readOnly.Remove("result"), 0);
  // Removing an existing name on a read-only volume is reported as EROFS, while a missing one
  // still gives 0.
  EXPECT_EQ(readOnly.Remove("old"), EROFS);
}

TEST(SharedFolderTest, RemovesOnlyTheUsersOwnLeftoverTemporaries) {
  TempTree tree;
  tree.AddFolder("c");
  tree.AddFile("victim", "keep me");
  tree.AddFile("c/.result.k3x9", "left by a killed writer");
  tree.AddFile("c/.result.a1", "left by a killed writer");
  tree.AddSymlink("c/.result.link", tree.Path("victim"));
  tree.AddFolder("c/.result.folder");
  tree.AddFile("c/.result.", "not a temporary name");
  tree.AddFile("c/.other.k3x9", "another file's");
  tree.AddFile("c/result", "the result itself");
  const bool root = ::geteuid() == 0;
  if (root) {
    tree.AddFile("c/.result.foreign", "another user's");
    ASSERT_EQ(::chown(tree.Path("c/.result.foreign").c_str(), 65534, 65534), 0);
  }

  // Only ".result.k3x9" and ".result.a1" are removed: regular files of this user with a non-empty
  // part after ".result.". The symlink, the folder, the bare ".result.", another name's temporary
  // and, when running as root, the foreign-owned file all stay.
  EXPECT_EQ(SharedFolder(tree.Path("c")).RemoveLeftoverTemporaries("result"), 2);

  QStringList expected{".other.k3x9", ".result.", ".result.folder", ".result.link", "result"};
  if (root) expected << ".result.foreign";
  // Both lists are sorted, so the comparison does not depend on the order entryList returns.
  expected.sort();
  QStringList names = Names(tree.Path("c"));
  names.sort();
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Contents(tree.Path("victim")), QByteArray("keep me"));
}

// A writer ended by a termination signal while it writes leaves no
// temporary file and ends by the signal: with the handler a helper
// installs, and with the thread of a program that must end at once.
// The content is large, so that the signal, sent as soon as the temporary
// file shows, lands while it is written.
TEST(SharedFolderTest, AWriterEndedMidWriteRemovesItsTemporaryFile) {
  // Each case pairs a set-up function, run in the child before it writes, with the signal that is
  // then sent.
  const struct {
    const char* name;
    void (*install)();
    int signal;
  } cases[] = {
      {"handler, SIGTERM", platform::RemoveTemporaryOnTermination, SIGTERM},
      {"thread, SIGTERM", platform::EndAtOnceOnTermination, SIGTERM},
      {"thread, SIGINT", platform::EndAtOnceOnTermination, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.AddFolder("c");
    const std::string target = tree.Path("c/result");
    int caught = 0;
    // Up to five tries, because a fast writer can finish before the signal arrives. "caught"
    // records the first try that did get the signal mid-write.
    for (int attempt = 0; attempt < 5 && caught == 0; ++attempt) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child calls _exit, so it does not run the parent's atexit handlers or flush the test
      // framework's output a second time.
      if (child == 0) {
        c.install();
        const platform::WriteOutcome outcome =
            ReplaceFile(target, QByteArray(std::size_t(8) << 20, 'r'));
        ::_exit(outcome.Succeeded() ? 0 : 1);
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Busy-waits until any name shows in the folder, which is the writer's temporary file, for
      // at most 10 seconds.
      while (Names(tree.Path("c")).isEmpty() && std::chrono::steady_clock::now() < deadline) {
      }
      ::kill(child, c.signal);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // A try counts only if the child died by the signal sent and no target exists. Using
      // symlink_status means even a dangling link would count as a target.
      if (WIFSIGNALED(status) && WTERMSIG(status) == c.signal &&
          !fs::exists(fs::symlink_status(target))) {
        caught = attempt + 1;
        EXPECT_EQ(Names(tree.Path("c")), QStringList()) << "a temporary file was left";
      }
      // Clears a result left by a writer that finished, so the next try starts with an empty
      // folder.
      fs::remove(target);
    }
    EXPECT_GT(caught, 0) << "the writer always finished before the signal";
  }
}

}  // namespace
