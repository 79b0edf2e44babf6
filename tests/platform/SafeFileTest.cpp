#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::ReadOwnFile;
using platform::ReplaceFile;
using platform::RuntimeError;
using testsupport::ScopedMount;
using testsupport::TempTree;

QByteArray Contents(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every name in `folder`, hidden ones too, so a temporary file left behind shows.
QStringList Names(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(ReplaceFileTest, WritesAPrivateFileAndReplacesAPlantedLinkNotItsTarget) {
  TempTree tree;
  tree.AddFolder("c");
  tree.AddFile("victim", "keep me");
  tree.AddSymlink("c/result", tree.Path("victim"));

  const platform::WriteOutcome outcome = ReplaceFile(tree.Path("c/result"), "record");

  EXPECT_TRUE(outcome.Succeeded()) << outcome.step << ": " << outcome.error;
  EXPECT_EQ(Contents(tree.Path("victim")), QByteArray("keep me"));
  EXPECT_FALSE(fs::is_symlink(tree.Path("c/result")));
  EXPECT_EQ(Contents(tree.Path("c/result")), QByteArray("record"));
  EXPECT_EQ(fs::status(tree.Path("c/result")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(tree.Path("c")), QStringList{"result"});
}

TEST(ReplaceFileTest, FailuresLeaveNoTemporaryFileAndTellTheErrno) {
  TempTree tree;
  tree.AddFolder("c/result");
  tree.AddFile("c/result/inside", "x");
  platform::WriteOutcome outcome = ReplaceFile(tree.Path("c/result"), "record");
  EXPECT_EQ(outcome.error, EISDIR);
  EXPECT_EQ(Names(tree.Path("c")), QStringList{"result"});
  EXPECT_EQ(Contents(tree.Path("c/result/inside")), QByteArray("x"));

  outcome = ReplaceFile(tree.Path("gone/result"), "record");
  EXPECT_EQ(outcome.error, ENOENT);
}

TEST(ReplaceFileTest, AFullDiskIsAnErrorNotAnEmptyFile) {
  TempTree tree;
  tree.AddFolder("full");
  ScopedMount mount(ScopedMount::Tmpfs(tree.Path("full"), "16k"), tree.Path("full"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // Fill it to the last block.
  QFile filler(QString::fromStdString(tree.Path("full/filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
  const QByteArray block(4096, 'f');
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  filler.close();

  const platform::WriteOutcome outcome = ReplaceFile(tree.Path("full/result"), QByteArray(44, 'r'));
  EXPECT_EQ(outcome.error, ENOSPC) << outcome.step;
  EXPECT_EQ(Names(tree.Path("full")), QStringList{"filler"});
}

TEST(ReadOwnFileTest, ReadsOnlyARegularFileOfTheUserWithoutBlocking) {
  TempTree tree;
  tree.AddFile("record", "QZ reason");
  tree.AddFile("target", "not to be read");
  tree.AddSymlink("link", tree.Path("target"));
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  tree.AddFolder("folder");
  tree.AddFile("long", QByteArray(101, 'l'));

  EXPECT_EQ(ReadOwnFile(tree.Path("record"), 100), QByteArray("QZ reason"));
  EXPECT_EQ(ReadOwnFile(tree.Path("long"), 101).size(), 101);

  const std::pair<const char*, const char*> refused[] = {
      {"link", "symbolischer Verweis"},
      {"fifo", "benannte Pipe"},
      {"folder", "keine gewöhnliche Datei"},
      {"long", "zu lang"},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& [name, reason] : refused) {
    try {
      ReadOwnFile(tree.Path(name), 100);
      ADD_FAILURE() << "read " << name;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), platform::kPathFileAccess) << name;
      EXPECT_TRUE(error.Description().contains(QString::fromUtf8(reason)))
          << name << ": " << error.Description().toStdString();
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

  try {
    ReadOwnFile(tree.Path("missing"), 100);
    ADD_FAILURE() << "read a missing file";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Number(), platform::kFileNotFound);
  }
}

TEST(ReadOwnFileTest, RefusesAFileOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempTree tree;
  tree.AddFile("foreign", "planted");
  ASSERT_EQ(::chown(tree.Path("foreign").c_str(), 65534, 65534), 0);
  try {
    ReadOwnFile(tree.Path("foreign"), 100);
    ADD_FAILURE() << "read another user's file";
  } catch (const RuntimeError& error) {
    EXPECT_TRUE(error.Description().contains(QStringLiteral("anderen Benutzer")))
        << error.Description().toStdString();
  }
}

TEST(RemoveNameTest, RemovesTheNameOnly) {
  TempTree tree;
  tree.AddFile("target", "stays");
  tree.AddSymlink("link", tree.Path("target"));
  tree.AddFolder("folder");

  platform::RemoveName(tree.Path("link"));
  platform::RemoveName(tree.Path("missing"));
  EXPECT_FALSE(platform::NameExists(tree.Path("link")));
  EXPECT_EQ(Contents(tree.Path("target")), QByteArray("stays"));

  EXPECT_THROW(platform::RemoveName(tree.Path("folder")), RuntimeError);
  EXPECT_TRUE(platform::NameExists(tree.Path("folder")));
}

}  // namespace
