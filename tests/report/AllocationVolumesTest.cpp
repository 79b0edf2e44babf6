// What the volume really takes against what clustomat-report says: a tree of
// many small files (long and short names, a folder of a few thousand
// entries) is copied onto a fresh volume, and the space the volume counts
// as used before and after is the truth that the own size's figures and
// --advise's prediction for that file system must meet.

#include "ProgramRunner.h"
#include "support/ScopedVolume.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using reporttest::FirstTarget;
using reporttest::ProgramRun;
using reporttest::RunProgram;
using testsupport::ScopedVolume;

constexpr std::uint64_t kM = 1024 * 1024;

// A tree of `bigFolder` files below 700 bytes in one folder, half with long
// names, and ten folders of forty files from empty to 200 KB.
void MakeTree(testsupport::TempTree& tree, int bigFolder) {
  std::uint32_t seed = 27;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int i = 0; i < bigFolder; ++i) {
    const std::string name = i % 2 != 0 ? "f" + std::to_string(i)
                                        : "eine_recht_lange_datei_nummer_" + std::to_string(i) +
                                              "_mit_noch_mehr_text.txt";
    tree.AddFile("tree/gross/" + name, QByteArray(static_cast<int>(next(700)), 'x'));
  }
  for (int folder = 0; folder < 10; ++folder) {
    const std::string path = "tree/ordner" + std::to_string(folder) + "/unter/";
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t kind = next(4);
      const std::uint32_t length = kind < 2 ? next(700) : kind == 2 ? next(5000) : next(200000);
      const std::string name = i % 3 == 0   ? "a" + std::to_string(i) + ".txt"
                               : i % 3 == 1 ? "Datei mit langem Namen " + std::to_string(i)
                                            : "K" + std::to_string(i);
      tree.AddFile(path + name, QByteArray(static_cast<int>(length), 'y'));
    }
  }
}

// The bytes the volume of `folder` counts as used, after its writes reach it.
std::uint64_t UsedBytes(const std::string& folder) {
  ::sync();
  struct statvfs volume {};
  if (::statvfs(folder.c_str(), &volume) != 0) return 0;
  return (volume.f_blocks - volume.f_bfree) * volume.f_frsize;
}

std::uint64_t CopyAndMeasure(const std::string& source, const std::string& root) {
  const std::uint64_t before = UsedBytes(root);
  std::filesystem::copy(source, root + "/tree", std::filesystem::copy_options::recursive);
  return UsedBytes(root) - before;
}

// What --advise predicts for `fileSystem` on a volume of `volumeBytes` at
// `clusterBytes`: the files' and the folders' allocation.
double Predicted(const std::string& source, const char* fileSystem, std::uint64_t volumeBytes,
                 std::uint64_t clusterBytes) {
  const ProgramRun run =
      RunProgram({QStringLiteral("--json"), QStringLiteral("--advise"),
                  QString::fromLatin1(fileSystem), QStringLiteral("--volume-size"),
                  QString::number(volumeBytes), QString::fromStdString(source)});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonArray rows = FirstTarget(run)
                              .value(QStringLiteral("advice"))
                              .toObject()
                              .value(QStringLiteral("clusters"))
                              .toArray();
  for (const QJsonValue& value : rows) {
    const QJsonObject row = value.toObject();
    if (row.value(QStringLiteral("cluster_bytes")).toInteger() ==
        static_cast<qint64>(clusterBytes)) {
      return row.value(QStringLiteral("allocated_bytes")).toDouble() +
             row.value(QStringLiteral("folder_bytes")).toDouble();
    }
  }
  ADD_FAILURE() << "no advice row for " << clusterBytes;
  return 0;
}

struct VolumeCase {
  const char* fileSystem;
  std::uint64_t clusterBytes;
  std::uint64_t volumeBytes;
  // How far the figures may be off what the volume used, in percent.
  double tolerance;
};

class AllocationVolumesTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(AllocationVolumesTest, FiguresMeetWhatTheVolumeUsed) {
  const VolumeCase& c = GetParam();
  QString whyNot;
  const std::string kind = c.fileSystem;
  std::unique_ptr<ScopedVolume> volume =
      kind == "ntfs"    ? ScopedVolume::Ntfs(c.clusterBytes, c.volumeBytes, whyNot)
      : kind == "ext4"  ? ScopedVolume::Ext4(c.clusterBytes, c.volumeBytes, whyNot)
                        : ScopedVolume::Exfat(std::to_string(c.clusterBytes / 1024) + "K",
                                              c.volumeBytes, {}, whyNot);
  if (!volume) GTEST_SKIP() << whyNot.toStdString();
  testsupport::TempTree tree;
  MakeTree(tree, 2500);
  const std::string source = tree.Path("tree");
  const auto used = static_cast<double>(CopyAndMeasure(source, volume->Root()));
  ASSERT_GT(used, 0);

  const double predicted = Predicted(source, c.fileSystem, c.volumeBytes, c.clusterBytes);
  EXPECT_LE(std::abs(predicted - used) / used * 100, c.tolerance)
      << "predicted " << predicted << ", used " << used;

  // The own size's figures are the volume's: the own entry's allocation
  // meets what the volume used, and on NTFS the report says why.
  const QString copy = QString::fromStdString(volume->Root() + "/tree");
  const ProgramRun json = RunProgram({QStringLiteral("--json"), copy});
  ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
  double own = 0;
  for (const QJsonValue& value :
       FirstTarget(json).value(QStringLiteral("clusters")).toArray()) {
    if (value.toObject().value(QStringLiteral("own")).toBool()) {
      own = value.toObject().value(QStringLiteral("allocated_bytes")).toDouble();
    }
  }
  EXPECT_LE(std::abs(own - used) / used * 100, c.tolerance) << "own " << own << ", used " << used;
  const ProgramRun text = RunProgram({QStringLiteral("--quiet"), copy});
  EXPECT_EQ(text.out.contains(
                QStringLiteral("kleine Dateien liegen in der Dateitabelle des NTFS-Laufwerks")),
            kind == "ntfs")
      << text.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(RealVolumes, AllocationVolumesTest,
                         testing::Values(VolumeCase{"ntfs", 4096, 1024 * kM, 2.0},
                                         VolumeCase{"ntfs", 65536, 1024 * kM, 2.0},
                                         VolumeCase{"ext4", 1024, 256 * kM, 0.5},
                                         VolumeCase{"ext4", 4096, 1024 * kM, 0.5},
                                         VolumeCase{"exfat", 4096, 1024 * kM, 0.2}),
                         [](const testing::TestParamInfo<VolumeCase>& info) {
                           return std::string(info.param.fileSystem) +
                                  std::to_string(info.param.clusterBytes);
                         });

// FAT32 is filled with mtools and read through its free-cluster count, no
// mount needed; mcopy is slow on large folders, so the tree is smaller.
TEST(AllocationVolumesFat32Test, AdviceMeetsWhatMcopyUsed) {
  const QString mkfs = QStandardPaths::findExecutable(
      QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  const QString mcopy = QStandardPaths::findExecutable(QStringLiteral("mcopy"));
  const QString minfo = QStandardPaths::findExecutable(QStringLiteral("minfo"));
  if (mkfs.isEmpty() || mcopy.isEmpty() || minfo.isEmpty()) {
    GTEST_SKIP() << "mkfs.vfat or mtools (mcopy, minfo) is not installed";
  }
  testsupport::TempTree tree;
  MakeTree(tree, 300);
  const QString image = QString::fromStdString(tree.Path("fat32.img"));
  constexpr std::uint64_t kVolume = 256 * kM;
  {
    QFile sparse(image);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(kVolume));
  }
  const auto run = [](const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(300000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
  };
  run(mkfs, {QStringLiteral("-F"), QStringLiteral("32"), image});
  const auto freeClusters = [&] {
    const QString info = run(minfo, {QStringLiteral("-i"), image, QStringLiteral("::")});
    const qsizetype at = info.indexOf(QStringLiteral("free clusters="));
    return info.mid(at + 14).section(u'\n', 0, 0).toDouble();
  };
  const double before = freeClusters();
  run(mcopy, {QStringLiteral("-s"), QStringLiteral("-i"), image,
              QString::fromStdString(tree.Path("tree")), QStringLiteral("::/")});
  // mkfs.vfat gives a 256 MB volume 512-byte clusters.
  const double used = (before - freeClusters()) * 512;
  ASSERT_GT(used, 0);
  const double predicted = Predicted(tree.Path("tree"), "fat32", kVolume, 512);
  EXPECT_LE(std::abs(predicted - used) / used * 100, 0.2)
      << "predicted " << predicted << ", used " << used;
}

}  // namespace
