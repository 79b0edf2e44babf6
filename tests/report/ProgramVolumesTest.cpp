// clustomat-report on real volumes whose own cluster size is beyond the
// window's rows (exFAT) or unknown (a FUSE file system reporting 0),
// against figures computed plainly from the files the test wrote.

#include "ProgramRunner.h"
#include "analysis/Report.h"
#include "support/ScopedVolume.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::ScopedVolume;
using testsupport::VolumeFile;

// Each exFAT size gets its own volume, and SCOPED_TRACE tags any failure with that size string.
// GTEST_SKIP returns from the whole test, so if the first volume cannot be made, all three sizes
// are skipped, with the helper's reason.
TEST(ProgramVolumesTest, ExfatVolumesAtTheirOwnClusterSize) {
  const std::vector<VolumeFile> files = testsupport::MixedFiles();
  // The sum of the files' lengths, cast to qint64 so it compares directly with the integers read
  // from the JSON.
  const auto net = static_cast<qint64>(testsupport::NetBytesOf(files));
  for (const char* size : {"64K", "128K", "4M"}) {
    SCOPED_TRACE(size);
    QString whyNot;
    const std::unique_ptr<ScopedVolume> volume =
        ScopedVolume::Exfat(size, std::uint64_t{512} << 20, files, whyNot);
    if (!volume) GTEST_SKIP() << whyNot.toStdString();
    // The expected own size is read back from stat on the mounted root rather than parsed from
    // `size`, so every expectation below follows what the volume itself reports.
    const std::uint64_t own = testsupport::StatBlockSize(volume->Root());
    const QString root = QString::fromStdString(volume->Root());

    const ProgramRun json = RunProgram({QStringLiteral("--json"), root});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject target = FirstTarget(json);
    EXPECT_EQ(target.value(QStringLiteral("files")).toInteger(), static_cast<qint64>(files.size()));
    EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(), net);
    EXPECT_EQ(target.value(QStringLiteral("volume_cluster_bytes")).toInteger(),
              static_cast<qint64>(own));
    // One row per cluster size the program measured, in the order the JSON gives them.
    const QJsonArray clusters = target.value(QStringLiteral("clusters")).toArray();
    // The seven rows and the own size after them.
    ASSERT_EQ(clusters.size(), 8);
    for (const QJsonValue& value : clusters) {
      const QJsonObject cluster = value.toObject();
      const auto bytes = static_cast<std::uint64_t>(
          cluster.value(QStringLiteral("cluster_bytes")).toInteger());
      // The own size counts exFAT's folders too: the root and the eight
      // folders of the mixed files, a cluster each.
      const std::uint64_t folders = bytes == own ? 9 * own : 0;
      // Each row must equal the helper's figure for the written files at that row's size, plus the
      // folders on the own row. The streamed `bytes` names the failing row.
      EXPECT_EQ(cluster.value(QStringLiteral("allocated_bytes")).toInteger(),
                static_cast<qint64>(testsupport::AllocatedBytesOf(files, bytes) + folders))
          << bytes;
      // The own flag must be set on exactly the row whose size equals the stat block size.
      EXPECT_EQ(cluster.value(QStringLiteral("own")).toBool(), bytes == own) << bytes;
    }

    // With --quiet, stdout is compared whole against the text the report module builds from the
    // same figures.
    const ProgramRun text = RunProgram({QStringLiteral("--quiet"), root});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Recomputed with the same nine-folder term as the JSON loop, so the text and JSON checks
    // agree on the allocated total.
    const std::uint64_t allocated = testsupport::AllocatedBytesOf(files, own) + 9 * own;
    // Slack is the allocated bytes beyond the files' lengths, and the percent is slack over
    // allocated times 100. For example, allocated 8192 and net 6000 give slack 2192 and 26.7578125
    // percent.
    const double slack = static_cast<double>(allocated - static_cast<std::uint64_t>(net));
    QString expected = analysis::ReportText(root, static_cast<std::int64_t>(files.size()),
                                            static_cast<double>(own), static_cast<double>(net),
                                            static_cast<double>(allocated), slack,
                                            slack / static_cast<double>(allocated) * 100.0);
    // `expected` is non-const because replace changes it in place. Turning any CR LF into LF lets
    // it match the program's stdout.
    EXPECT_EQ(text.out, expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  }
}

// The volume's stat reports a block size of 0. The run must still exit 0 with an empty stderr, and
// the text must end on the notice that the size is unknown.
TEST(ProgramVolumesTest, FileSystemReportingNoClusterSizeCompletes) {
  const std::vector<VolumeFile> files = testsupport::MixedFiles();
  QString whyNot;
  const std::unique_ptr<ScopedVolume> volume = ScopedVolume::ZeroBlockSize(files, whyNot);
  if (!volume) GTEST_SKIP() << whyNot.toStdString();
  const QString root = QString::fromStdString(volume->Root());

  const ProgramRun text = RunProgram({root});
  ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
  EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
  EXPECT_FALSE(text.out.contains(QStringLiteral("\n>"))) << text.out.toStdString();
  EXPECT_TRUE(text.out.contains(QStringLiteral("Die Clustergröße des Laufwerks ist unbekannt")))
      << text.out.toStdString();
  // Checking the end of stdout makes this sentence the last thing the program prints.
  EXPECT_TRUE(text.out.endsWith(QStringLiteral("ohne sie lässt sich der Verschnitt nicht "
                                               "bewerten.\n")))
      << text.out.toStdString();

  const ProgramRun json = RunProgram({QStringLiteral("--json"), root});
  ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
  const QJsonObject target = FirstTarget(json);
  EXPECT_EQ(target.value(QStringLiteral("net_bytes")).toInteger(),
            static_cast<qint64>(testsupport::NetBytesOf(files)));
  // QJsonObject::value gives Undefined for a missing key, which isNull rejects. So these checks
  // require the keys to be present and null.
  EXPECT_TRUE(target.value(QStringLiteral("volume_cluster_bytes")).isNull());
  EXPECT_TRUE(target.value(QStringLiteral("band")).isNull());
  // Unlike the exFAT test, no row count is asserted and no folder term is added, because no row is
  // the own size. An empty array would pass this loop unchecked.
  for (const QJsonValue& value : target.value(QStringLiteral("clusters")).toArray()) {
    const QJsonObject cluster = value.toObject();
    const auto bytes =
        static_cast<std::uint64_t>(cluster.value(QStringLiteral("cluster_bytes")).toInteger());
    EXPECT_EQ(cluster.value(QStringLiteral("allocated_bytes")).toInteger(),
              static_cast<qint64>(testsupport::AllocatedBytesOf(files, bytes)))
        << bytes;
    EXPECT_FALSE(cluster.value(QStringLiteral("own")).toBool());
  }
}

// A share that never answers, mounted elsewhere on the system, holds up
// neither the start nor a run on another folder; a run on the share itself
// says why it waits, and SIGTERM or Ctrl+C end it at once.
TEST(ProgramVolumesTest, AVolumeThatNeverAnswersHoldsNothingUp) {
  QString whyNot;
  // Without such a mount available, the test is skipped with the helper's reason.
  const std::unique_ptr<ScopedVolume> hung = ScopedVolume::NeverAnswering(whyNot);
  if (!hung) GTEST_SKIP() << whyNot.toStdString();
  // A separate temporary tree holds one 5-byte file in a subfolder. It is the target of the first
  // run and the output folder of the signalled runs.
  testsupport::TempTree tree;
  tree.AddFile("a/file", "12345");

  // No drive map: the program makes its own from the mount table.
  const ProgramRun elsewhere = RunProgram({QString::fromStdString(tree.Root())});
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err.toStdString();
  // Finding "Verschnitt" shows the report on the tree was printed even while the hung mount
  // exists.
  EXPECT_TRUE(elsewhere.out.contains(QStringLiteral("Verschnitt"))) << elsewhere.out.toStdString();

  // `false` sends SIGTERM and `true` sends SIGINT. Both runs target the hung root and write with
  // -o into the tree.
  for (const bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "SIGINT" : "SIGTERM");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL would override LANG, so it is removed. The drive map variable is removed too, so the
    // program builds its own map from the mount table, as in the run above.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("CLUSTOMAT_DRIVES"));
    run.setProcessEnvironment(environment);
    // The program binary is expected in the same folder as the test executable.
    run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clustomat-report"),
              {QString::fromStdString(hung->Root()), QStringLiteral("-o"),
               QString::fromStdString(tree.Path("out.txt"))});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray said;
    // For up to 60 seconds, stderr is polled in 100 ms steps. `said` accumulates because the
    // notice may arrive in pieces.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!said.contains("does not answer") && std::chrono::steady_clock::now() < until) {
      run.waitForReadyRead(100);
      said += run.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("does not answer; still waiting (Ctrl+C ends the program)"))
        << said.toStdString();
    ::kill(static_cast<pid_t>(run.processId()), interrupt ? SIGINT : SIGTERM);
    // The program gets 30 seconds to end after the signal.
    ASSERT_TRUE(run.waitForFinished(30000)) << "the signal did not end the program";
    // QProcess reports CrashExit for a process ended by a signal, so this requires that the signal
    // itself, not a normal exit, ended the program.
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
    // a/file sits in a subfolder, which QDir::Files leaves out. An empty list therefore means
    // neither out.txt nor any hidden file beside it remains.
    EXPECT_EQ(QDir(QString::fromStdString(tree.Root()))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "the output or its temporary file";
  }
}

}  // namespace
