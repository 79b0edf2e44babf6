// The window's run on real volumes whose own cluster size is beyond the
// rows (exFAT), one of them, or unknown (a FUSE file system reporting 0),
// through the real helper, against figures computed plainly from the files
// the test wrote.

#include "RunAnalysisFixture.h"
#include "analysis/AAI.h"
#include "analysis/Report.h"
#include "analysis/SlackTotals.h"
#include "analysis/common.h"
#include "forms/AnalysisSession.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/RecordingView.h"
#include "support/ScopedEnv.h"
#include "support/ScopedVolume.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::RecordingView;
using testsupport::ScopedVolume;
using testsupport::VolumeFile;

// What one run showed: the view as it ended and the rating shown after it.
struct Shown {
  QString status;
  QStringList captions;
  std::vector<bool> red;
  QString report;
  QString rating;
  std::int64_t found = 0;
  // The last-result values Bewertung rates.
  float slackPercent = 0.0F;
  float slackBytes = 0.0F;
};

// Runs the analysis of drive D: (the volume's root) as the window does,
// with the real helper beside the suite, and asks for the rating.
Shown RunOnDriveD(const std::string& root) {
  testsupport::TempTree driveC;
  testsupport::ScopedEnv drives(platform::kDriveMapVariable,
                                QByteArray::fromStdString("C=" + driveC.Root() + ";D=" + root));
  const std::string helperHost =
      QCoreApplication::applicationDirPath().toStdString() + "/__7303__.com";
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(helperHost))) << "helper not built";
  analysis::ProbeSettings settings;
  settings.helperPath = platform::DriveMap::FromEnvironment().ToWinPath(helperHost);
  settings.timeout = std::chrono::milliseconds(20000);

  QStringList messages;
  platform::ScopedMessagePresenter presenter(
      [&](const QString& text, platform::MessageIcon, const QString&) { messages << text; });
  RecordingView view(QStringLiteral("d: [karte]"));
  platform::PosixFileSystem fileSystem;
  forms::AnalysisSession session;
  session.Run(view, fileSystem, settings);
  Shown shown;
  shown.status = view.Status();
  shown.report = view.Report();
  shown.found = AAI::FoundFiles().UpperBound();
  for (int row = 0; row < analysis::kRowCount; ++row) {
    shown.captions << view.RowCaption(row);
    shown.red.push_back(view.RowHighlighted(row));
  }
  EXPECT_EQ(messages, QStringList{}) << "no message during the run";
  session.ShowRating();
  if (!messages.isEmpty()) shown.rating = messages.back();
  shown.slackPercent = session.LastSlackPercent();
  shown.slackBytes = session.LastSlackBytes();
  return shown;
}

// The row captions as the files' plain figures give them.
QStringList ExpectedCaptions(const std::vector<VolumeFile>& files) {
  const double net = static_cast<double>(testsupport::NetBytesOf(files));
  QStringList captions;
  for (int row = 0; row < analysis::kRowCount; ++row) {
    const double allocated =
        static_cast<double>(testsupport::AllocatedBytesOf(files, 512u << row));
    captions << analysis::RowCaption(static_cast<float>((allocated - net) / allocated * 100.0));
  }
  return captions;
}

// exFAT as SD cards and large sticks come: the own size beyond the rows is
// summed, reported and rated with what the folders take, and no row is
// red; at 4 KB the row is red. The rows stay the files' plain rounding.
TEST(RunAnalysisVolumesTest, ExfatVolumesAtTheirOwnClusterSize) {
  const struct {
    const char* mkfsSize;
    std::uint64_t bytes;
    const char* sizeText;
    int row;
  } cases[] = {{"64K", 65536, "64 KB", -1},
               {"128K", 131072, "128 KB", -1},
               {"4M", 4194304, "4 MB", -1},
               {"4K", 4096, "4 KB", 3}};
  const std::vector<VolumeFile> files = testsupport::MixedFiles();
  const std::uint64_t net = testsupport::NetBytesOf(files);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mkfsSize);
    QString whyNot;
    const std::unique_ptr<ScopedVolume> volume =
        ScopedVolume::Exfat(c.mkfsSize, std::uint64_t{512} << 20, files, whyNot);
    if (!volume) GTEST_SKIP() << whyNot.toStdString();
    ASSERT_EQ(testsupport::StatBlockSize(volume->Root()), c.bytes);

    const Shown shown = RunOnDriveD(volume->Root());

    ASSERT_EQ(shown.status, QStringLiteral("Analyse abgeschlossen"));
    EXPECT_EQ(shown.found, static_cast<std::int64_t>(files.size()));
    EXPECT_EQ(shown.captions, ExpectedCaptions(files));
    for (int row = 0; row < analysis::kRowCount; ++row) {
      EXPECT_EQ(shown.red[row], row == c.row) << "row " << row;
    }
    // exFAT gives each folder its clusters: the root and the eight folders
    // of the mixed files hold few entries, one cluster each.
    const std::uint64_t allocated = testsupport::AllocatedBytesOf(files, c.bytes) + 9 * c.bytes;
    const double slack = static_cast<double>(allocated - net);
    const double percent = slack / static_cast<double>(allocated) * 100.0;
    EXPECT_EQ(shown.report,
              analysis::ReportText(QStringLiteral("D:"), static_cast<std::int64_t>(files.size()),
                                   static_cast<double>(c.bytes), static_cast<double>(net),
                                   static_cast<double>(allocated), slack, percent));
    EXPECT_TRUE(shown.report.contains(QStringLiteral("Die Clustergröße beträgt ") +
                                      QString::fromUtf8(c.sizeText) + QStringLiteral("\r\n")))
        << shown.report.toStdString();
    EXPECT_EQ(shown.rating,
              common::RatingText(static_cast<float>(percent), static_cast<float>(slack)));
    EXPECT_FLOAT_EQ(shown.slackPercent, static_cast<float>(percent));
    EXPECT_EQ(shown.slackBytes, static_cast<float>(slack));
  }
}

// FAT32 with 64 KB clusters, where fusefat can serve it.
TEST(RunAnalysisVolumesTest, Fat32At64K) {
  const std::vector<VolumeFile> files = testsupport::MixedFiles();
  QString whyNot;
  const std::unique_ptr<ScopedVolume> volume =
      ScopedVolume::Fat32(128, std::uint64_t{5} << 30, files, whyNot);
  if (!volume) GTEST_SKIP() << whyNot.toStdString();
  const std::uint64_t own = testsupport::StatBlockSize(volume->Root());

  const Shown shown = RunOnDriveD(volume->Root());

  ASSERT_EQ(shown.status, QStringLiteral("Analyse abgeschlossen"));
  EXPECT_EQ(shown.captions, ExpectedCaptions(files));
  const std::uint64_t net = testsupport::NetBytesOf(files);
  const std::uint64_t allocated = testsupport::AllocatedBytesOf(files, own);
  const double slack = static_cast<double>(allocated - net);
  EXPECT_EQ(shown.report,
            analysis::ReportText(QStringLiteral("D:"), static_cast<std::int64_t>(files.size()),
                                 static_cast<double>(own), static_cast<double>(net),
                                 static_cast<double>(allocated), slack,
                                 slack / static_cast<double>(allocated) * 100.0));
}

// A file system that reports block size 0: the run completes, no row is
// red, the report says the size is unknown, and Bewertung does not rate.
TEST(RunAnalysisVolumesTest, FileSystemReportingNoClusterSize) {
  const std::vector<VolumeFile> files = testsupport::MixedFiles();
  QString whyNot;
  const std::unique_ptr<ScopedVolume> volume = ScopedVolume::ZeroBlockSize(files, whyNot);
  if (!volume) GTEST_SKIP() << whyNot.toStdString();
  ASSERT_EQ(testsupport::StatBlockSize(volume->Root()), 0u);

  const Shown shown = RunOnDriveD(volume->Root());

  ASSERT_EQ(shown.status, QStringLiteral("Analyse abgeschlossen"));
  EXPECT_EQ(shown.found, static_cast<std::int64_t>(files.size()));
  EXPECT_EQ(shown.captions, ExpectedCaptions(files));
  EXPECT_EQ(shown.red, std::vector<bool>(analysis::kRowCount, false));
  EXPECT_EQ(shown.report, analysis::UnknownClusterReportText(
                              QStringLiteral("D:"), static_cast<std::int64_t>(files.size()),
                              static_cast<double>(testsupport::NetBytesOf(files))));
  EXPECT_TRUE(shown.report.contains(QStringLiteral("Clustergröße des Laufwerks ist unbekannt")));
  EXPECT_EQ(shown.rating, common::UnratedText());
  EXPECT_EQ(shown.slackPercent, 0.0F);
}

// The bytes the volume of `folder` counts as used, after its writes reach it.
double UsedBytes(const std::string& folder) {
  ::sync();
  struct statvfs volume {};
  if (::statvfs(folder.c_str(), &volume) != 0) return 0;
  return static_cast<double>((volume.f_blocks - volume.f_bfree) * volume.f_frsize);
}

// "Tatsächlich belegt" of a report, in bytes.
double AllocatedOfReport(const QString& report) {
  const QString label = QStringLiteral("Tatsächlich belegt: ");
  const qsizetype at = report.indexOf(label);
  if (at < 0) return 0;
  const QStringList parts =
      report.mid(at + label.size()).section(u'\r', 0, 0).split(u' ');
  if (parts.size() != 2) return 0;
  double value = QString(parts[0]).replace(u',', u'.').toDouble();
  for (const char* unit : {"Byte", "KB", "MB", "GB"}) {
    if (parts[1] == QLatin1StringView(unit)) return value;
    value *= 1024;
  }
  return 0;
}

// The window's "Tatsächlich belegt" is what the volume used for a tree of
// many small files (on NTFS most of them stay in their file records, and
// the report says so) and a few larger ones, on each file system the
// allocation model knows.
struct UsedCase {
  const char* fileSystem;
  std::uint64_t clusterBytes;
  // How far "Tatsächlich belegt" may be off, in percent.
  double tolerance;
  // NTFS mounted from the image file itself, as the mount table's "fuse".
  bool imageFile = false;
};

class WindowOwnFigureTest : public testing::TestWithParam<UsedCase> {};

TEST_P(WindowOwnFigureTest, TatsaechlichBelegtMeetsWhatTheVolumeUsed) {
  const UsedCase& c = GetParam();
  const std::string kind = c.fileSystem;
  QString whyNot;
  constexpr std::uint64_t kImage = std::uint64_t{512} << 20;
  const std::unique_ptr<ScopedVolume> volume =
      kind == "ntfs"   ? ScopedVolume::Ntfs(c.clusterBytes, kImage, whyNot, c.imageFile)
      : kind == "ext4" ? ScopedVolume::Ext4(c.clusterBytes, kImage, whyNot)
                       : ScopedVolume::Exfat(std::to_string(c.clusterBytes / 1024) + "K", kImage,
                                             {}, whyNot);
  if (!volume) GTEST_SKIP() << whyNot.toStdString();
  testsupport::TempTree tree;
  for (int i = 0; i < 1500; ++i) {
    const std::string name = i % 2 != 0 ? "f" + std::to_string(i)
                                        : "eine_lange_datei_nummer_" + std::to_string(i) + ".txt";
    tree.AddFile("tree/gross/" + name, QByteArray(i * 7 % 1400, 'x'));
  }
  for (int folder = 0; folder < 30; ++folder) {
    for (int i = 0; i < 5; ++i) {
      tree.AddFile("tree/mehr/ordner" + std::to_string(folder) + "/d" + std::to_string(i),
                   QByteArray((folder * 5 + i) * 997 % 60000, 'y'));
    }
  }
  const double before = UsedBytes(volume->Root());
  std::filesystem::copy(tree.Path("tree"), volume->Root() + "/tree",
                        std::filesystem::copy_options::recursive);
  const double used = UsedBytes(volume->Root()) - before;
  ASSERT_GT(used, 0);

  const Shown shown = RunOnDriveD(volume->Root());
  EXPECT_EQ(shown.status, QStringLiteral("Analyse abgeschlossen"));
  const double allocated = AllocatedOfReport(shown.report);
  EXPECT_LE(std::abs(allocated - used) / used * 100, c.tolerance)
      << "allocated " << allocated << ", used " << used << "\n" << shown.report.toStdString();
  EXPECT_EQ(shown.report.contains(
                QStringLiteral("kleine Dateien liegen in der Dateitabelle des NTFS-Laufwerks")),
            kind == "ntfs")
      << shown.report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(RealVolumes, WindowOwnFigureTest,
                         testing::Values(UsedCase{"ntfs", 4096, 2.0},
                                         UsedCase{"ntfs", 65536, 2.0, true},
                                         UsedCase{"ext4", 1024, 0.5},
                                         UsedCase{"ext4", 4096, 0.5},
                                         UsedCase{"exfat", 32768, 0.2}),
                         [](const testing::TestParamInfo<UsedCase>& info) {
                           return std::string(info.param.fileSystem) +
                                  std::to_string(info.param.clusterBytes) +
                                  (info.param.imageFile ? "ImageFile" : "");
                         });

}  // namespace
