/*
 * Runs the built program as a child process through RunProgram and checks what a user sees. That
 * covers the JSON figures for a small tree, drive letters mapped through CLUSTOMAT_DRIVES, the
 * working folder as the default target, exit codes with their messages, an unwritable output and
 * English settings. It also checks runs that must match with and without openat2. The fixture
 * gives each test a fresh temporary tree, and tests that mount or limit the child skip where the
 * machine does not allow it. Exit code 1 means one target failed while another was still reported.
 * Exit code 2 covers refused usage, an unusable sole target, or output that cannot be written.
 */
#include "ProgramRunner.h"
#include "platform/VolumeInfo.h"
#include "shared/QZSAMMLUNG2DIVFU.h"
#include "support/RegionalSettings.h"
#include "support/Sandbox.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::TempTree;

using reporttest::ProgramRun;
using reporttest::RunProgram;

// The worked example's three files, spread over folders, beside a folder and
// a file whose names begin with a dot, which do not count.
class ProgramTest : public testing::Test {
 protected:
  // Only one and a/two hold data, so every expected sum below comes from 1000 and 5000 bytes;
  // a/b/zero counts as a file but adds no cluster.
  ProgramTest() {
    tree_.AddFile("one", QByteArray(1000, 'x'));
    tree_.AddFile("a/two", QByteArray(5000, 'y'));
    tree_.AddFile("a/b/zero");
    tree_.AddFile(".hidden/secret", QByteArray(300, 'z'));
    tree_.AddFile(".profile", QByteArray(10, 'z'));
  }
  QString Root() const { return QString::fromStdString(tree_.Root()); }

  TempTree tree_;
};

TEST_F(ProgramTest, JsonWithoutDisplayGivesTheTreesNumbers) {
  const ProgramRun run = RunProgram({QStringLiteral("--json"), Root()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();  // no progress off a terminal
  const QJsonObject target = QJsonDocument::fromJson(run.out.toUtf8())
                                 .object().value(QStringLiteral("targets")).toArray()[0].toObject();
  EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), 3);
  EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), 6000);
  // The own size is the block size the platform reports for the tree's volume, and the program
  // must mark the same value as own.
  const auto own = static_cast<qint64>(platform::QueryVolumeInfo(tree_.Root()).blockSize);
  EXPECT_EQ(target.value(QStringLiteral("volume_cluster_bytes")).toInteger(), own);
  bool ownSeen = false;
  for (const QJsonValue& value : target.value(QStringLiteral("clusters")).toArray()) {
    const QJsonObject cluster = value.toObject();
    const qint64 size = cluster.value(QStringLiteral("cluster_bytes")).toInteger();
    // Each file rounds up to whole clusters: at 4096 that is 1 + 2 = 3 clusters, or 12288 bytes,
    // and the empty file adds none.
    const qint64 expected = ((1000 + size - 1) / size + (5000 + size - 1) / size) * size;
    const qint64 allocated = cluster.value(QStringLiteral("allocated_bytes")).toInteger();
    if (size != own) {
      EXPECT_EQ(allocated, expected) << size;
    } else {
      // Where the temporary folder's file system is one the allocation
      // model knows, the own size adds what the folders take, in clusters.
      EXPECT_GE(allocated, expected);
      EXPECT_EQ((allocated - expected) % size, 0);
    }
    EXPECT_EQ(cluster.value(QStringLiteral("own")).toBool(), size == own);
    ownSeen = ownSeen || size == own;
  }
  // Fails when none of the measured sizes equals the volume's own block size.
  EXPECT_TRUE(ownSeen);
}

TEST_F(ProgramTest, DrivesAndTheCurrentFolderAreAnalysed) {
  // The lower-case c: resolves through the mapping C=<tree>. --quiet leaves only the report, so
  // output starts with its first line.
  const ProgramRun drive = RunProgram({QStringLiteral("--quiet"), QStringLiteral("c:")},
                                      {.drives = QStringLiteral("C=") + Root()});
  ASSERT_EQ(drive.exitCode, 0) << drive.err.toStdString();
  EXPECT_TRUE(drive.out.startsWith(QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\n")))
      << drive.out.toStdString();

  const ProgramRun here =
      RunProgram({QStringLiteral("--csv"), QStringLiteral("--sizes"), QStringLiteral("4K,1M,32M")},
                 {.workingFolder = Root() + QStringLiteral("/a")});
  ASSERT_EQ(here.exitCode, 0) << here.err.toStdString();
  EXPECT_TRUE(here.out.contains(QStringLiteral("\r\n2,summary,") + Root() + QStringLiteral("/a,") +
                                Root() + QStringLiteral("/a,2,2,5000,")))
      << here.out.toStdString();
  EXPECT_TRUE(here.out.contains(QStringLiteral(",33554432,33554432,33549432,99.9851,")))
      << here.out.toStdString();
}

TEST_F(ProgramTest, ExitCodesAndMessages) {
  const QString missing = Root() + QStringLiteral("/missing");
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* inErr;  // a piece of standard error
    const char* inOut;  // a piece of standard output
  };
  // Each case names a piece that must appear in standard error and one that must appear in
  // standard output, and an empty piece matches anything. A missing second target gives 1 with the
  // first target's report still printed.
  const std::vector<Case> cases = {
      {{Root()}, 0, "", "Verschnitt: "},
      {{QStringLiteral("--rating"), Root()}, 0, "", "von rund "},
      {{Root(), missing}, 1, "clustomat-report: '", "Auf Laufwerk "},
      {{missing}, 2, "gibt es nicht", ""},
      {{Root() + QStringLiteral("/one")}, 2, "ist kein Ordner", ""},
      {{QStringLiteral("q:")}, 2, "Laufwerk Q: ist nicht zugeordnet", ""},
      {{QStringLiteral("--sizes"), QStringLiteral("0"), Root()}, 2, "--sizes: '0'", ""},
      {{QStringLiteral("--sizes=1000"), Root()}, 2, "kein Vielfaches von 512", ""},
      {{QStringLiteral("--sizes"), QStringLiteral("4K,x"), Root()}, 2, "'x' ist keine", ""},
      {{QStringLiteral("--frobnicate")}, 2, "unbekannte Option", ""},
      {{QStringLiteral("--json"), QStringLiteral("--csv"), Root()}, 2, "schließen einander aus", ""},
      {{QStringLiteral("--help")}, 0, "", "--cross-mounts"},
      {{QStringLiteral("--version")}, 0, "", "clustomat-report "},
  };
  for (const Case& c : cases) {
    // Every case runs with drive C mapped to the tree, so "q:" is refused only because it is
    // unmapped.
    const ProgramRun run = RunProgram(c.arguments, {.drives = QStringLiteral("C=") + Root()});
    const std::string name = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.inErr))) << name << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.inOut))) << name;
    // A run ending with 2 must not leave a partial report on standard output.
    if (c.exitCode == 2) {
      EXPECT_TRUE(run.out.isEmpty()) << name;
    }
  }
  // The version line must be exactly the program's name, the text from AppVersionText(1) and one
  // newline.
  EXPECT_EQ(RunProgram({QStringLiteral("--version")}).out,
            QStringLiteral("clustomat-report ") + QZSAMMLUNG2DIVFU::AppVersionText(1) + u'\n');
}

TEST_F(ProgramTest, AnOutputThatCannotBeWrittenIsNoSuccess) {
  if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  QProcess process;
  // Every write to /dev/full fails, so the program must notice the lost output, say so on standard
  // error and end with 2 instead of 0.
  process.setStandardOutputFile(QStringLiteral("/dev/full"));
  process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clustomat-report"),
                {Root()});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 2);
  EXPECT_TRUE(process.readAllStandardError().contains("Ausgabe konnte nicht geschrieben"));
}

TEST(EnglishSettings, ProgramSpeaksEnglishButReportsInGerman) {
  if (!testsupport::EnglishSettingsRun()) GTEST_SKIP() << "runs under English settings";
  TempTree tree;
  tree.AddFile("one", QByteArray(1000, 'x'));
  const QString root = QString::fromStdString(tree.Root());
  // 1K given twice is refused with the English message and the hint to --help, both on standard
  // error and each ending in a newline.
  const ProgramRun bad = RunProgram({QStringLiteral("--sizes"), QStringLiteral("1K,1K"), root});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, QStringLiteral("clustomat-report: --sizes: '1K' is given more than once\n"
                                    "Try 'clustomat-report --help'.\n"));
  const ProgramRun missing = RunProgram({root, root + QStringLiteral("/missing")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist")));
  // The report keeps the window's German words, with the regional number format.
  EXPECT_TRUE(missing.out.contains(QStringLiteral("Datenmenge netto: 1000 Byte\n")));
  // English regional settings use a dot as the decimal separator, giving 2.3 instead of 2,3.
  EXPECT_TRUE(missing.out.contains(QStringLiteral("]   2.3 %\n"))) << missing.out.toStdString();
}

// A sandbox whose filter predates openat2 refuses it with EPERM: the run
// there must equal the run outside, other volumes left out alike.
TEST_F(ProgramTest, RunInASandboxThatRefusesOpenat2EqualsTheRunOutside) {
  if (!testsupport::CanRefuseOpenat2()) GTEST_SKIP() << "no seccomp filter allowed here";
  for (int i = 0; i < 30; ++i) {
    // Thirty more files of 0 to 29 bytes, spread over a/b/c0 to a/b/c3, bring the count to 33.
    tree_.AddFile("a/b/c" + std::to_string(i % 4) + "/f" + std::to_string(i), QByteArray(i, 'q'));
  }
  tree_.AddFolder("mnt/tmp");
  tree_.AddFolder("mnt/bind");
  // A 64k tmpfs is another volume and its file must not count; if the mount fails, the expected
  // count stays the same.
  testsupport::ScopedMount tmpfs(testsupport::ScopedMount::Tmpfs(tree_.Path("mnt/tmp"), "64k"),
                                 tree_.Path("mnt/tmp"));
  // The tree itself again, bound inside itself: the same device, another
  // mount id.
  testsupport::ScopedMount bind(
      {QStringLiteral("--bind"), Root() + QStringLiteral("/a"), Root() + QStringLiteral("/mnt/bind")},
      tree_.Path("mnt/bind"));
  // The file is added only after mounting, so it lands on the tmpfs and not in the folder beneath
  // it.
  if (tmpfs.Mounted()) tree_.AddFile("mnt/tmp/other-volume", QByteArray(4000, 'v'));

  const ProgramRun outside = RunProgram({QStringLiteral("--json"), Root()});
  const ProgramRun inside =
      RunProgram({QStringLiteral("--json"), Root()}, {.refuseOpenat2 = true});
  ASSERT_EQ(outside.exitCode, 0) << outside.err.toStdString();
  // A count of 33 shows that neither the tmpfs file nor the bound copy of a was counted.
  EXPECT_TRUE(outside.out.contains(QStringLiteral("\"files\": 33"))) << outside.out.toStdString();
  EXPECT_EQ(inside.exitCode, outside.exitCode) << inside.err.toStdString();
  // Standard output and error must match byte for byte, so the walk without openat2 must leave out
  // the same mounts and print nothing extra.
  EXPECT_EQ(inside.out, outside.out);
  EXPECT_EQ(inside.err, outside.err);
}

// A tree 20,000 folders deep under `ulimit -n 64`: every file counts.
TEST_F(ProgramTest, DeepTreeUnderALowDescriptorLimitGivesEveryFile) {
  constexpr int kDepth = 20000;
  // With only 64 descriptors, the walk cannot keep one open for each of the 20,000 levels.
  TempTree deep{TempTree::InMemory{}};
  deep.AddDeepChain("", kDepth, "d", 3);
  const ProgramRun run = RunProgram({QStringLiteral("--json"), QString::fromStdString(deep.Root())},
                                    {.descriptorLimit = 64});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject target = QJsonDocument::fromJson(run.out.toUtf8())
                                 .object().value(QStringLiteral("targets")).toArray()[0].toObject();
  EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), kDepth);
  // Net bytes of 3 * kDepth mean three bytes for each of the kDepth files, and nothing may be left
  // out.
  EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), 3 * kDepth);
  EXPECT_TRUE(target.value(QStringLiteral("left_out")).toArray().isEmpty());
}

// A btrfs subvolume has a device number of its own but lies inside the same
// mount: it is entered whether the kernel checks the crossing (openat2) or
// the program does (a sandbox that refuses openat2).
TEST_F(ProgramTest, BtrfsSubvolumesAreEnteredInsideAndOutsideASandbox) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a btrfs image needs root";
  if (!testsupport::CanRefuseOpenat2()) GTEST_SKIP() << "no seccomp filter allowed here";
  const QString image = Root() + QStringLiteral("/btrfs.img");
  {
    QFile file(image);
    // A 128 MiB image file for mkfs.btrfs; resize only sets its length.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(128 << 20));
  }
  QProcess mkfs;
  mkfs.start(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), image});
  // Missing or failing tools skip the test instead of failing it.
  if (!mkfs.waitForFinished(60000) || mkfs.exitStatus() != QProcess::NormalExit ||
      mkfs.exitCode() != 0) {
    GTEST_SKIP() << "mkfs.btrfs (btrfs-progs) is not installed or failed";
  }
  tree_.AddFolder("vol");
  const QString volume = Root() + QStringLiteral("/vol");
  testsupport::ScopedMount mount({QStringLiteral("-o"), QStringLiteral("loop"), image, volume},
                                 tree_.Path("vol"));
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a loop device here";
  // The subvolume sub gets a device number of its own inside the same mount.
  ASSERT_EQ(QProcess::execute(QStringLiteral("btrfs"),
                              {QStringLiteral("-q"), QStringLiteral("subvolume"),
                               QStringLiteral("create"), volume + QStringLiteral("/sub")}),
            0);
  tree_.AddFile("vol/top", QByteArray(700, 't'));
  tree_.AddFile("vol/sub/inside", QByteArray(900, 's'));

  const ProgramRun outside = RunProgram({QStringLiteral("--json"), volume});
  const ProgramRun inside = RunProgram({QStringLiteral("--json"), volume}, {.refuseOpenat2 = true});
  ASSERT_EQ(outside.exitCode, 0) << outside.err.toStdString();
  // Both files count, including the one inside the subvolume.
  EXPECT_TRUE(outside.out.contains(QStringLiteral("\"files\": 2,"))) << outside.out.toStdString();
  EXPECT_EQ(inside.exitCode, 0) << inside.err.toStdString();
  // The sandbox run, where the program checks crossings itself, must give the same output.
  EXPECT_EQ(inside.out, outside.out);
}

}  // namespace
