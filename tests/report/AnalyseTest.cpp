// The program's analysis of real trees: what it counts, what it leaves
// out, and that it agrees with the window's run.

#include "ProgramRunner.h"
#include "analysis/common.h"
#include "forms/AnalysisSession.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/RecordingView.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::TempTree;

qint64 Number(const QJsonObject& target, const char* name) {
  return target.value(QString::fromLatin1(name)).toInteger(-1);
}

QString Root(const TempTree& tree) { return QString::fromStdString(tree.Root()); }

// A tree that others may enter, so that a run as nobody sees it as an
// ordinary user would.
void OpenForEveryone(const TempTree& tree) {
  fs::permissions(tree.Root(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
}

// A folder two levels down that refuses its listing: the run completes, names
// it on standard error in the user's language, exits with 1 and gives the
// numbers of the same tree without that folder.
TEST(AnalyseTest, UnreadableFolderIsNamedAndLeftOutOfTheNumbers) {
  struct Case {
    const char* language;
    QString line;  // with %1 for the folder
  };
  const std::vector<Case> cases = {
      {"en_US.UTF-8", QStringLiteral("clustomat-report: cannot read '%1': Permission denied\n")},
      {"de_DE.UTF-8",
       QStringLiteral("clustomat-report: '%1' kann nicht gelesen werden: Zugriff verweigert\n")},
  };
  for (const Case& c : cases) {
    TempTree tree;
    OpenForEveryone(tree);
    tree.AddFile("one", QByteArray(1000, 'x'));
    tree.AddFile("a/two", QByteArray(5000, 'y'));
    tree.AddFile("a/locked/secret", QByteArray(700, 'z'));
    tree.AddFile("a/locked/deeper/more", QByteArray(300, 'z'));
    const std::string locked = tree.Path("a/locked");
    fs::permissions(locked, fs::perms::none);
    const reporttest::RunSettings settings{.workingFolder = QStringLiteral("/"),
                                           .language = QString::fromLatin1(c.language),
                                           .unprivileged = true};
    const ProgramRun withLocked = RunProgram({QStringLiteral("--json"), Root(tree)}, settings);
    fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(locked);
    const ProgramRun without = RunProgram({QStringLiteral("--json"), Root(tree)}, settings);

    EXPECT_EQ(withLocked.exitCode, 1) << c.language << withLocked.err.toStdString();
    EXPECT_EQ(withLocked.err, c.line.arg(QString::fromStdString(locked))) << c.language;
    const QJsonObject partial = FirstTarget(withLocked);
    const QJsonArray leftOut = partial.value(QStringLiteral("left_out")).toArray();
    ASSERT_EQ(leftOut.size(), 1) << c.language;
    EXPECT_EQ(leftOut[0].toObject().value(QStringLiteral("path")).toString(),
              QString::fromStdString(locked));

    ASSERT_EQ(without.exitCode, 0) << c.language << without.err.toStdString();
    QJsonObject complete = FirstTarget(without);
    EXPECT_EQ(Number(complete, "files"), 2);
    EXPECT_EQ(Number(complete, "net_bytes"), 6000);
    complete.insert(QStringLiteral("left_out"), leftOut);
    // The files' figures are the same; the own size may count the locked
    // folder itself, which is there, where the allocation model knows the
    // temporary folder's file system.
    const auto filesAlone = [](QJsonObject target) {
      QJsonArray clusters;
      for (const QJsonValue& value : target.value(QStringLiteral("clusters")).toArray()) {
        if (!value.toObject().value(QStringLiteral("own")).toBool()) clusters.append(value);
      }
      target.insert(QStringLiteral("clusters"), clusters);
      target.remove(QStringLiteral("band"));
      return target;
    };
    EXPECT_EQ(filesAlone(partial), filesAlone(complete)) << c.language;
  }
}

// A tree as a user has it: dot-files, a hard link, a symbolic link, a folder
// that refuses its listing and one that may be listed but not entered. What
// scripts read is the same under German and other settings, byte for byte;
// the files of the folder that cannot be entered are in no count, and they
// are named with a reason code, as the unreadable folder is.
TEST(AnalyseTest, MachineOutputIsTheSameUnderEverySetting) {
  TempTree tree;
  OpenForEveryone(tree);
  tree.AddFile("one", QByteArray(1000, 'x'));
  tree.AddHardLink("one-again", "one");
  tree.AddSymlink("link", "one");
  tree.AddFile(".profile", QByteArray(10, 'p'));
  tree.AddFile(".cache/inside", QByteArray(300, 'c'));
  tree.AddFile("visible/x", QByteArray(700, 'v'));
  tree.AddFile("locked/secret", QByteArray(500, 's'));
  tree.AddFile("listed/a", QByteArray(300, 'a'));
  tree.AddFile("listed/b");
  tree.AddFile("listed/sub/c", QByteArray(900, 'c'));
  fs::permissions(tree.Path("locked"), fs::perms::none);
  fs::permissions(tree.Path("listed"), fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
  const auto run = [&](const QStringList& options, const char* language) {
    return RunProgram(options + QStringList{Root(tree)},
                      {.workingFolder = QStringLiteral("/"),
                       .language = QString::fromLatin1(language),
                       .unprivileged = true});
  };
  const std::vector<QStringList> cases = {
      {QStringLiteral("--json")},
      {QStringLiteral("--csv")},
      {QStringLiteral("--json"), QStringLiteral("--all")},
      {QStringLiteral("--csv"), QStringLiteral("--all"), QStringLiteral("--top"),
       QStringLiteral("3")},
  };
  std::vector<ProgramRun> german;
  for (const QStringList& options : cases) {
    const std::string name = options.join(u' ').toStdString();
    german.push_back(run(options, "de_DE.UTF-8"));
    const ProgramRun english = run(options, "C");
    EXPECT_EQ(german.back().exitCode, 1) << name << german.back().err.toStdString();
    EXPECT_EQ(english.exitCode, 1) << name << english.err.toStdString();
    EXPECT_FALSE(german.back().out.isEmpty()) << name;
    EXPECT_EQ(german.back().out, english.out) << name;
  }
  const ProgramRun text = run({QStringLiteral("--quiet")}, "de_DE.UTF-8");
  fs::permissions(tree.Path("locked"), fs::perms::owner_all);
  fs::permissions(tree.Path("listed"), fs::perms::owner_all);

  const QJsonObject target = FirstTarget(german[0]);
  EXPECT_EQ(Number(target, "files"), 4);  // one, one-again, link, visible/x
  EXPECT_EQ(Number(target, "distinct_files"), 3);
  EXPECT_EQ(Number(target, "net_bytes"), 1000 + 3 + 700);
  QStringList leftOut;
  for (const QJsonValue& entry : target.value(QStringLiteral("left_out")).toArray()) {
    EXPECT_EQ(entry.toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("permission_denied"));
    leftOut.append(entry.toObject().value(QStringLiteral("path")).toString());
  }
  leftOut.sort();
  QStringList expected;
  for (const char* path : {"listed/a", "listed/b", "listed/sub", "locked"}) {
    expected.append(QString::fromStdString(tree.Path(path)));
  }
  EXPECT_EQ(leftOut, expected);
  EXPECT_TRUE(text.out.startsWith(QStringLiteral("Auf Laufwerk %1 wurden 4 Dateien gefunden\n")
                                      .arg(Root(tree))))
      << text.out.toStdString();
  for (const QString& path : expected) {
    EXPECT_TRUE(text.err.contains(QStringLiteral("'%1' kann nicht gelesen werden: Zugriff "
                                                 "verweigert\n").arg(path)))
        << text.err.toStdString();
  }
}

// Names beginning with a dot count with --all only; a symbolic link counts
// as itself; a file with two hard links is measured once, while the file
// count is the window's, once per link, in the report and the JSON alike.
TEST(AnalyseTest, DotNamesLinksAndHardLinks) {
  TempTree tree;
  tree.AddFile("one", QByteArray(1000, 'x'));
  tree.AddHardLink("one-again", "one");
  tree.AddSymlink("link", "one");
  tree.AddFile(".profile", QByteArray(10, 'p'));
  tree.AddFile(".cache/inside", QByteArray(300, 'c'));
  tree.AddHardLink(".cache/one-hidden", "one");
  struct Case {
    QStringList options;
    qint64 files;
    qint64 distinct;
    qint64 net;
    const char* reportLine;
  };
  const std::vector<Case> cases = {
      {{}, 3, 2, 1003, "Auf Laufwerk %1 wurden 3 Dateien gefunden\n"},
      {{QStringLiteral("--all")}, 6, 4, 1313, "Auf Laufwerk %1 wurden 6 Dateien gefunden\n"},
  };
  for (const Case& c : cases) {
    const QString name = c.options.join(u' ');
    const ProgramRun json = RunProgram(c.options + QStringList{QStringLiteral("--json"), Root(tree)});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_EQ(Number(FirstTarget(json), "files"), c.files) << name.toStdString();
    EXPECT_EQ(Number(FirstTarget(json), "distinct_files"), c.distinct) << name.toStdString();
    EXPECT_EQ(Number(FirstTarget(json), "net_bytes"), c.net) << name.toStdString();
    const ProgramRun text = RunProgram(c.options + QStringList{QStringLiteral("--quiet"), Root(tree)});
    EXPECT_TRUE(text.out.startsWith(QString::fromLatin1(c.reportLine).arg(Root(tree))))
        << text.out.toStdString();
  }
}

// Another volume inside the tree is entered with --cross-mounts only; a later
// --one-file-system takes it back.
TEST(AnalyseTest, OtherVolumesOnlyWithCrossMounts) {
  TempTree tree;
  tree.AddFile("one", QByteArray(1000, 'x'));
  tree.AddFolder("mnt");
  const testsupport::ScopedMount mount(testsupport::ScopedMount::Tmpfs(tree.Path("mnt"), "64k"),
                                       tree.Path("mnt"));
  if (!mount.Mounted()) GTEST_SKIP() << "mounting needs root and a machine that allows it";
  tree.AddFile("mnt/inside", QByteArray(700, 'm'));
  struct Case {
    QStringList options;
    qint64 files;
    qint64 net;
  };
  const std::vector<Case> cases = {
      {{}, 1, 1000},
      {{QStringLiteral("--cross-mounts")}, 2, 1700},
      {{QStringLiteral("--cross-mounts"), QStringLiteral("--one-file-system")}, 1, 1000},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.options + QStringList{QStringLiteral("--json"), Root(tree)});
    const std::string name = c.options.join(u' ').toStdString();
    ASSERT_EQ(run.exitCode, 0) << name << run.err.toStdString();
    EXPECT_EQ(Number(FirstTarget(run), "files"), c.files) << name;
    EXPECT_EQ(Number(FirstTarget(run), "net_bytes"), c.net) << name;
  }
}

// A sparse file occupies far less than its length: the real bytes say so,
// while every simulated cluster size counts its whole length.
TEST(AnalyseTest, RealBytesOfASparseFile) {
  TempTree tree;
  const qint64 length = qint64{64} << 20;
  tree.AddSparseFile("sparse", length);
  tree.AddFile("dense", QByteArray(8192, 'd'));
  const ProgramRun run = RunProgram({QStringLiteral("--json"), Root(tree)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject target = FirstTarget(run);
  EXPECT_EQ(Number(target, "net_bytes"), length + 8192);
  const qint64 real = Number(target, "real_bytes");
  EXPECT_GT(real, 0);
  EXPECT_LT(real, qint64{1} << 20);
  for (const QJsonValue& cluster : target.value(QStringLiteral("clusters")).toArray()) {
    EXPECT_GE(cluster.toObject().value(QStringLiteral("allocated_bytes")).toInteger(),
              length + 8192);
  }
  const ProgramRun text = RunProgram({Root(tree)});
  EXPECT_TRUE(text.out.contains(
      QStringLiteral("\nAuf dem Datenträger belegt (wirklich, laut Dateisystem): ")))
      << text.out.toStdString();
}

// The window's run on the same drive, with the real helper and file system,
// shows the very report the program prints.
TEST(AnalyseTest, ReportEqualsTheWindowsOnTheSameDrive) {
  TempTree tree;
  tree.AddFile("one", QByteArray(1000, 'x'));
  tree.AddFile("a/two", QByteArray(5000, 'y'));
  tree.AddFile("a/b/zero");
  tree.AddHardLink("a/b/one-again", "one");
  tree.AddFile("many/" + std::string(200, 'n'), QByteArray(70000, 'n'));
  for (int i = 0; i < 300; ++i) tree.AddFile("many/f" + std::to_string(i), QByteArray(i * 37, 'f'));
  const QString drives = QStringLiteral("C=") + Root(tree);

  const testsupport::ScopedEnv env("CLUSTOMAT_DRIVES", drives.toUtf8());
  QStringList messages;
  const platform::ScopedMessagePresenter presenter(
      [&](const QString& text, platform::MessageIcon, const QString&) { messages.append(text); });
  testsupport::RecordingView view;
  view.SetDriveText(QStringLiteral("c: [") + Root(tree) + u']');
  platform::PosixFileSystem fileSystem;
  forms::AnalysisSession session;
  session.Run(view, fileSystem);
  ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

  const ProgramRun run = RunProgram({QStringLiteral("--quiet"), QStringLiteral("C:")},
                                    {.drives = drives});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QString(view.Report()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  const ProgramRun rating = RunProgram({QStringLiteral("--rating"), QStringLiteral("C:")},
                                       {.drives = drives});
  EXPECT_EQ(rating.out, common::RatingText(session.LastSlackPercent(), session.LastSlackBytes())
                                .replace(u'\r', u'\n') +
                            u'\n');
}

// The user's decisions on one walk: which folder wastes most (its own files
// only), which exFAT cluster size suits a 64 GB card, names left out by
// pattern, on the command line and from a file.
TEST(AnalyseTest, TopFoldersAdviceAndExcludedNames) {
  TempTree tree;
  for (int i = 0; i < 300; ++i) tree.AddFile("tiny/t" + std::to_string(i), QByteArray(1, 't'));
  tree.AddFile("tiny/inner/big", QByteArray(1 << 20, 'b'));
  tree.AddFile("big/one", QByteArray((1 << 20) + 1, 'b'));
  tree.AddFile("big/scratch.tmp", QByteArray(100000, 's'));
  tree.AddFile("cache/x", QByteArray(100000, 's'));
  tree.AddFile("patterns", QByteArray("cache\n\npatterns\n"));
  const ProgramRun run = RunProgram(
      {QStringLiteral("--json"), QStringLiteral("--top"), QStringLiteral("1"),
       QStringLiteral("--advise"), QStringLiteral("exfat"), QStringLiteral("--volume-size"),
       QStringLiteral("64G"), QStringLiteral("--exclude"), QStringLiteral("*.tmp"),
       QStringLiteral("--exclude-from"), QString::fromStdString(tree.Path("patterns")), Root(tree)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject target = FirstTarget(run);
  EXPECT_EQ(Number(target, "files"), 302);
  EXPECT_EQ(Number(target, "net_bytes"), 300 + (2 << 20) + 1);

  const qint64 own = Number(target, "volume_cluster_bytes");
  const QJsonArray top = target.value(QStringLiteral("top_folders")).toArray();
  ASSERT_EQ(top.size(), 1);
  const QJsonObject tiny = top[0].toObject();
  EXPECT_EQ(tiny.value(QStringLiteral("path")).toString(), Root(tree) + QStringLiteral("/tiny"));
  EXPECT_EQ(Number(tiny, "files"), 300);
  EXPECT_EQ(Number(tiny, "net_bytes"), 300);
  EXPECT_EQ(Number(tiny, "slack_bytes"), 300 * (own - 1));
  EXPECT_EQ(Number(target, "top_cluster_bytes"), own);

  const QJsonObject advice = target.value(QStringLiteral("advice")).toObject();
  EXPECT_EQ(advice.value(QStringLiteral("file_system")).toString(), QStringLiteral("exfat"));
  EXPECT_EQ(Number(advice, "volume_bytes"), qint64{64} << 30);
  EXPECT_EQ(Number(advice, "default_cluster_bytes"), 128 * 1024);
  EXPECT_EQ(Number(advice, "least_slack_cluster_bytes"), 512);
  const QJsonArray sizes = advice.value(QStringLiteral("clusters")).toArray();
  ASSERT_EQ(sizes.size(), 17);
  EXPECT_EQ(Number(sizes.last().toObject(), "cluster_bytes"), 32 << 20);
  // At 128 KB: the 300 tiny files take one cluster each, the two big ones
  // 8 and 9; the root, tiny, tiny/inner and big take one cluster each.
  const QJsonObject at128 = sizes[8].toObject();
  EXPECT_EQ(Number(at128, "cluster_bytes"), 128 * 1024);
  EXPECT_EQ(Number(at128, "allocated_bytes"), (300 + 8 + 9) * 128 * 1024);
  EXPECT_EQ(Number(at128, "folder_bytes"), 4 * 128 * 1024);
  // At 512 bytes tiny's 300 names of 3 entries each (and its inner folder)
  // need 57 clusters.
  EXPECT_EQ(Number(sizes[0].toObject(), "folder_bytes"), (1 + 57 + 1 + 1) * 512);

  const ProgramRun text = RunProgram({QStringLiteral("--top"), QStringLiteral("1"),
                                      QStringLiteral("--advise"), QStringLiteral("exfat"),
                                      QStringLiteral("--volume-size"), QStringLiteral("64G"),
                                      Root(tree)});
  EXPECT_TRUE(text.out.contains(QStringLiteral("\n  128 KB ")) &&
              text.out.section(QStringLiteral("\n  128 KB "), 1).section(u'\n', 0, 0)
                  .endsWith(QStringLiteral("< Vorgabe")))
      << text.out.toStdString();
  EXPECT_TRUE(text.out.contains(QStringLiteral("\n  32 MB "))) << text.out.toStdString();
  EXPECT_TRUE(text.out.contains(QStringLiteral("  ") + Root(tree) + QStringLiteral("/tiny\n")))
      << text.out.toStdString();
}

// Each file system's advice marks this system's formatting default and,
// where Windows' formatter chooses otherwise, that one beside it; NTFS
// says what its rows count.
TEST(AnalyseTest, AdviceMarksBothDefaultsAndNamesWhatNtfsCounts) {
  TempTree tree;
  tree.AddFile("a/klein", QByteArray(100, 'k'));
  tree.AddFile("a/gross", QByteArray(70000, 'g'));
  const struct {
    const char* fileSystem;
    const char* volume;
    qint64 defaultBytes;
    const char* defaultRow;
    // 0: no Windows default in the output.
    qint64 windowsBytes;
    const char* windowsRow;
  } cases[] = {
      {"ext4", "256M", 1024, "1 KB", 0, nullptr},
      {"fat32", "256M", 512, "512 Byte", 2048, "2 KB"},
      {"exfat", "64G", 131072, "128 KB", 0, nullptr},
      {"ntfs", "2T", 4096, "4 KB", 0, nullptr},
  };
  // The advice's row of `size`.
  const auto line = [](const QString& out, const char* size) {
    const QString advice = out.section(QStringLiteral("Clustergrößen für"), 1);
    const QString start = QStringLiteral("\n  ") + QLatin1StringView(size) + u' ';
    return advice.contains(start) ? advice.section(start, 1).section(u'\n', 0, 0) : QString();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSystem);
    const QStringList arguments{QStringLiteral("--advise"), QLatin1StringView(c.fileSystem),
                                QStringLiteral("--volume-size"), QLatin1StringView(c.volume),
                                Root(tree)};
    const ProgramRun json = RunProgram(QStringList{QStringLiteral("--json")} + arguments);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject advice = FirstTarget(json).value(QStringLiteral("advice")).toObject();
    EXPECT_EQ(Number(advice, "default_cluster_bytes"), c.defaultBytes);
    EXPECT_EQ(advice.contains(QStringLiteral("windows_default_cluster_bytes")),
              c.windowsBytes != 0);
    if (c.windowsBytes != 0) {
      EXPECT_EQ(Number(advice, "windows_default_cluster_bytes"), c.windowsBytes);
    }

    const ProgramRun text = RunProgram(arguments);
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(line(text.out, c.defaultRow).contains(QStringLiteral("< Vorgabe")))
        << text.out.toStdString();
    EXPECT_EQ(text.out.contains(QStringLiteral("< Vorgabe unter Windows")), c.windowsBytes != 0)
        << text.out.toStdString();
    if (c.windowsRow != nullptr) {
      EXPECT_TRUE(line(text.out, c.windowsRow).contains(QStringLiteral("< Vorgabe unter Windows")))
          << text.out.toStdString();
    }
    const bool ntfs = QLatin1StringView(c.fileSystem) == QLatin1StringView("ntfs");
    EXPECT_EQ(text.out.contains(QStringLiteral("kleine Dateien liegen darin")), ntfs);
    EXPECT_EQ(text.out.contains(QStringLiteral("mindestens ein Cluster je Ordner")), !ntfs);
  }
}

}  // namespace
