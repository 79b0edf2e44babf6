#include "analysis/AnalysisRun.h"

#include "analysis/PathList.h"
#include "analysis/SlackTotals.h"
#include "platform/FileSystem.h"
#include "support/TempTree.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Notes every report of a run in one line each, and ends the run at the
// report named by `stopAt` ("Scanned" or "Measured").
class RecordingProgress final : public analysis::RunProgress {
 public:
  explicit RecordingProgress(QString stopAt = {}) : stopAt_(std::move(stopAt)) {}

  void ScanBegins(const analysis::RunVolume& volume) override {
    calls << QStringLiteral("ScanBegins %1").arg(volume.clusterBytes);
  }
  bool Scanned(std::int64_t files, std::int64_t folders) override {
    calls << QStringLiteral("Scanned %1 %2").arg(files).arg(folders);
    return stopAt_ != QStringLiteral("Scanned");
  }
  void MeasureBegins(std::int64_t files, const analysis::LeftOut&) override {
    calls << QStringLiteral("MeasureBegins %1").arg(files);
  }
  bool Measured(std::int64_t index, const platform::EntryStatus* status,
                const analysis::SlackTotals& totals) override {
    calls << QStringLiteral("Measured %1 %2 %3")
                 .arg(index)
                 .arg(status ? status->length : -1)
                 .arg(static_cast<double>(totals.NetExact()));
    return stopAt_ != QStringLiteral("Measured");
  }

  QStringList calls;

 private:
  QString stopAt_;
};

class AnalysisRunTest : public testing::Test {
 protected:
  analysis::RunResult Run(analysis::RunRequest request, RecordingProgress& progress) {
    if (request.hostPath.empty()) request.hostPath = tree_.Root();
    request.options.threads = 1;
    return analysis::RunAnalysis(request, fileSystem_, {files_, dirs_}, progress);
  }

  testsupport::TempTree tree_;
  platform::PosixFileSystem fileSystem_;
  analysis::PathList files_;
  analysis::PathList dirs_;
};

// The run reports in its order, sums each file once, and hands back the
// lists it filled; a hard link counts as a path but adds nothing again.
TEST_F(AnalysisRunTest, ReportsInOrderAndSumsEachFileOnce) {
  tree_.AddFile("a", QByteArray(1000, 'a'));
  tree_.AddFile("sub/b", QByteArray(5000, 'b'));
  // One entry per folder, so that the list's order does not depend on the
  // order the system lists a folder in.
  tree_.AddHardLink("sub/deeper/c", "a");
  analysis::RunRequest request;
  request.clusterSizes = {512, 4096};
  request.ownClusterBytes = 4096;
  RecordingProgress progress;

  const analysis::RunResult result = Run(request, progress);

  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.rootError, 0);
  EXPECT_EQ(progress.calls, (QStringList{"ScanBegins 4096", "Scanned 1 1", "Scanned 2 2",
                                         "Scanned 3 2", "MeasureBegins 3", "Measured 1 1000 1000",
                                         "Measured 2 5000 6000", "Measured 3 -1 6000"}));
  EXPECT_EQ(result.files, 3);
  EXPECT_EQ(result.folders, 2);
  EXPECT_EQ(files_.UpperBound(), 3);
  EXPECT_EQ(result.totals.Count(), 2);
  EXPECT_EQ(result.ownIndex, 1);
  EXPECT_EQ(static_cast<double>(result.totals.AllocatedExact(1)), 4096.0 * 3);
  EXPECT_EQ(static_cast<double>(result.totals.AllocatedExact(0)), 1024.0 + 5120);
  EXPECT_TRUE(result.leftOut.Empty());
}

// The volume's own size joins the requested ones when it is none of them;
// a size the caller or the volume gives is checked for whole sectors.
TEST_F(AnalysisRunTest, OwnClusterSizeOrWhyItIsUnknown) {
  tree_.AddFile("a", QByteArray(1000, 'a'));
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(tree_.Root().c_str(), &volume), 0);
  const std::uint64_t block = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  const struct {
    std::optional<std::uint64_t> given;
    std::uint64_t own;
    analysis::UnknownCluster why;
    int count;
    int ownIndex;
  } cases[] = {
      {4096, 4096, analysis::UnknownCluster::kNone, 2, 1},
      {1536, 1536, analysis::UnknownCluster::kNone, 3, 2},
      {65536, 65536, analysis::UnknownCluster::kNone, 3, 2},
      {0, 0, analysis::UnknownCluster::kNotReported, 2, -1},
      {1000, 0, analysis::UnknownCluster::kNotWholeSectors, 2, -1},
      {std::nullopt, block, analysis::UnknownCluster::kNone, block == 512 || block == 4096 ? 2 : 3,
       block == 512    ? 0
       : block == 4096 ? 1
                       : 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given ? std::to_string(*c.given) : std::string("asked of the volume"));
    analysis::RunRequest request;
    request.clusterSizes = {512, 4096};
    request.ownClusterBytes = c.given;
    RecordingProgress progress;

    const analysis::RunResult result = Run(request, progress);

    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.volume.clusterBytes, c.own);
    EXPECT_EQ(result.volume.unknownBecause, c.why);
    EXPECT_EQ(result.totals.Count(), c.count);
    EXPECT_EQ(result.ownIndex, c.ownIndex);
    EXPECT_EQ(result.volume.volumeBytes != 0, !c.given.has_value());
    EXPECT_EQ(progress.calls.first(), QStringLiteral("ScanBegins %1").arg(c.own));
  }
}

// A folder that cannot be opened is a result of its own, with no report;
// a front end that stops the run gets what was summed until then.
TEST_F(AnalysisRunTest, MissingFolderAndStoppedRuns) {
  // Of one length, since either may be listed first.
  tree_.AddFile("a", QByteArray(10, 'a'));
  tree_.AddFile("b", QByteArray(10, 'b'));
  {
    analysis::RunRequest request;
    request.hostPath = tree_.Path("missing");
    RecordingProgress progress;
    const analysis::RunResult result = Run(request, progress);
    EXPECT_EQ(result.rootError, ENOENT);
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(progress.calls.isEmpty());
  }
  const struct {
    const char* stopAt;
    QStringList calls;
  } cases[] = {
      {"Scanned", {"ScanBegins 4096", "Scanned 2 0"}},
      {"Measured", {"ScanBegins 4096", "Scanned 2 0", "MeasureBegins 2", "Measured 1 10 10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAt);
    analysis::RunRequest request;
    request.ownClusterBytes = 4096;
    RecordingProgress progress(QString::fromUtf8(c.stopAt));
    const analysis::RunResult result = Run(request, progress);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.rootError, 0);
    EXPECT_EQ(progress.calls, c.calls);
  }
}

}  // namespace
