/*
 * Tests the helper that reports a drive's free space as a fixed 44-byte record. The record builder
 * is checked on its own, field by field in little-endian order, with sector counts derived from
 * the block size and clamped at 32 bits. Volume queries are compared with stat -f. The built
 * helper then runs as a child process with CLUSTOMAT_DRIVES mapping C: and D: to temporary
 * folders, and each test checks the exit code, the result file in C:'s folder, a failure record
 * starting with "QZ", and that no other file is left behind.
 */
#include "helper/FreeSpaceRecord.h"
#include "helper/HelperProtocol.h"
#include "platform/Errors.h"
#include "platform/Process.h"
#include "platform/VolumeInfo.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using helper::BuildFailureRecord;
using helper::BuildFreeSpaceRecord;
using platform::VolumeInfo;
using testsupport::ScopedEnv;
using testsupport::ScopedMount;
using testsupport::TempTree;
namespace fs = std::filesystem;

// Fields too large for 32 bits are clamped to this value.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// Builds the value from the highest byte at offset+3 down to offset. For example, bytes 0c 0b 0a
// 00 give 0x000A0B0C.
std::uint32_t Read32(const QByteArray& record, int offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(record[offset + i]);
  }
  return value;
}

// Low byte first. For example, "2c00" gives 44.
std::uint16_t Read16(const QByteArray& record, int offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(record[offset]) |
                                    static_cast<std::uint8_t>(record[offset + 1]) << 8);
}

// The record's 32-bit fields from offset 4 on, in their order.
struct RecordFields {
  // Offsets 4 through 32 in steps of 4; bytes 0..3 hold size and version, and bytes 36..43 are
  // zero.
  std::uint32_t sectorsPerCluster;
  std::uint32_t bytesPerSector;
  std::uint32_t availableClusters;
  std::uint32_t totalClusters;
  std::uint32_t availableSectors;
  std::uint32_t totalSectors;
  std::uint32_t availableUnits;
  std::uint32_t totalUnits;
};

RecordFields Fields(const QByteArray& record) {
  return {Read32(record, 4),  Read32(record, 8),  Read32(record, 12), Read32(record, 16),
          Read32(record, 20), Read32(record, 24), Read32(record, 28), Read32(record, 32)};
}

TEST(FreeSpaceRecordTest, LaysOutEveryFieldLittleEndian) {
  VolumeInfo volume;
  volume.blockSize = 4096;
  volume.totalBlocks = 0x01020304;
  // freeBlocks differs from availableBlocks, which shows that the available fields follow
  // availableBlocks.
  volume.freeBlocks = 0x00300000;
  volume.availableBlocks = 0x000A0B0C;

  const QByteArray expected = QByteArray::fromHex(
      "2c00" "0000"       // size 44, version 0
      "08000000"          // sectors per cluster
      "00020000"          // bytes per sector
      "0c0b0a00"          // available clusters
      "04030201"          // total clusters
      "60585000"          // available sectors: 0x000A0B0C * 8
      "20181008"          // total sectors: 0x01020304 * 8
      "0c0b0a00"          // available allocation units
      "04030201"          // total allocation units
      "0000000000000000");
  // Hex strings are compared so a failure prints readable bytes.
  EXPECT_EQ(BuildFreeSpaceRecord(volume).toHex(), expected.toHex());
}

TEST(FreeSpaceRecordTest, DerivesSectorsAndClampsAt32Bits) {
  struct Case {
    std::uint64_t blockSize, totalBlocks, availableBlocks;
    RecordFields expected;
  };
  // For example, 4096-byte blocks give 8 sectors of 512, and 250 available clusters give 2000
  // available sectors.
  const std::vector<Case> cases = {
      {512, 1000, 250, {1, 512, 250, 1000, 250, 1000, 250, 1000}},
      {4096, 1000, 250, {8, 512, 250, 1000, 2000, 8000, 250, 1000}},
      {32768, 10, 0, {64, 512, 0, 10, 0, 640, 0, 10}},
      // Larger than the program accepts, but the true value all the same.
      {65536, 2, 1, {128, 512, 1, 2, 128, 256, 1, 2}},
      // Clusters fit, sectors do not.
      {4096, 0x20000000, 0x1FFFFFFF,
       {8, 512, 0x1FFFFFFF, 0x20000000, 0xFFFFFFF8, kMax32, 0x1FFFFFFF, 0x20000000}},
      // Neither fits: an 18-EB volume must not wrap around to a small one.
      {4096, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull,
       {8, 512, kMax32, kMax32, kMax32, kMax32, kMax32, kMax32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block size " << c.blockSize << ", blocks "
                                    << c.totalBlocks << "/" << c.availableBlocks);
    VolumeInfo volume;
    volume.blockSize = c.blockSize;
    volume.totalBlocks = c.totalBlocks;
    // freeBlocks is set to the total, so only availableBlocks can produce the available fields.
    volume.freeBlocks = c.totalBlocks;
    volume.availableBlocks = c.availableBlocks;
    const QByteArray record = BuildFreeSpaceRecord(volume);
    ASSERT_EQ(record.size(), helper::kFreeSpaceRecordSize);
    EXPECT_EQ(Read16(record, 0), 44);
    EXPECT_EQ(Read16(record, 2), 0);
    const RecordFields got = Fields(record);
    EXPECT_EQ(got.sectorsPerCluster, c.expected.sectorsPerCluster);
    EXPECT_EQ(got.bytesPerSector, c.expected.bytesPerSector);
    EXPECT_EQ(got.availableClusters, c.expected.availableClusters);
    EXPECT_EQ(got.totalClusters, c.expected.totalClusters);
    EXPECT_EQ(got.availableSectors, c.expected.availableSectors);
    EXPECT_EQ(got.totalSectors, c.expected.totalSectors);
    EXPECT_EQ(got.availableUnits, c.expected.availableUnits);
    EXPECT_EQ(got.totalUnits, c.expected.totalUnits);
    // The last eight bytes of the record stay zero.
    EXPECT_EQ(record.right(8), QByteArray(8, '\0'));
  }
}

// A block size that is no whole number of sectors gives the record that
// says so; the probe then measures without an own size.
TEST(FreeSpaceRecordTest, BlockSizesThatAreNoWholeSectorCountGiveTheUnknownRecord) {
  QByteArray unknown(helper::kFreeSpaceRecordSize, '\0');
  // The unknown record is all zeros except its size in the first byte: version 0 and every field
  // 0.
  unknown[0] = helper::kFreeSpaceRecordSize;
  // 0 and sizes that are not a multiple of 512 all give the same unknown record.
  for (std::uint64_t blockSize : {0ull, 1ull, 511ull, 1000ull, 4097ull}) {
    SCOPED_TRACE(blockSize);
    VolumeInfo volume;
    volume.blockSize = blockSize;
    volume.totalBlocks = 100;
    volume.availableBlocks = 50;
    EXPECT_EQ(BuildFreeSpaceRecord(volume).toHex(), unknown.toHex());
  }
  EXPECT_TRUE(BuildFailureRecord(QStringLiteral("Grund")).startsWith("QZ"));
}

// The fundamental block size and block count as coreutils' stat reports
// them, which asks the kernel on its own.
struct StatFigures {
  std::uint64_t blockSize = 0;
  std::uint64_t totalBlocks = 0;
};

StatFigures StatOfVolume(const std::string& folder) {
  QProcess stat;
  // -f asks about the file system holding the folder; %S is the fundamental block size and %b the
  // total blocks.
  stat.start(QStringLiteral("stat"),
             {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%S %b"),
              QString::fromStdString(folder)});
  EXPECT_TRUE(stat.waitForFinished(10000));
  // simplified() drops the trailing newline and collapses spaces, so a normal answer splits into
  // exactly two figures.
  const QStringList figures =
      QString::fromLocal8Bit(stat.readAllStandardOutput()).simplified().split(u' ');
  StatFigures result;
  // Any other answer leaves both figures 0, and the check below reports that.
  if (figures.size() == 2) {
    result.blockSize = figures[0].toULongLong();
    result.totalBlocks = figures[1].toULongLong();
  }
  EXPECT_NE(result.blockSize, 0u) << "stat -f gave no figures for " << folder;
  return result;
}

TEST(VolumeInfoTest, AgreesWithStatAndNamesAMissingFolder) {
  TempTree tree;
  const StatFigures stat = StatOfVolume(tree.Root());
  const VolumeInfo info = platform::QueryVolumeInfo(tree.Root());
  EXPECT_EQ(info.blockSize, stat.blockSize);
  EXPECT_EQ(info.totalBlocks, stat.totalBlocks);
  // Available blocks never exceed free blocks, and free blocks never exceed the total.
  EXPECT_LE(info.availableBlocks, info.freeBlocks);
  EXPECT_LE(info.freeBlocks, info.totalBlocks);

  const std::string missing = tree.Path("gibt-es-nicht");
  // A missing folder must throw RuntimeError with kPathNotFound and a description naming the path.
  try {
    platform::QueryVolumeInfo(missing);
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Number(), platform::kPathNotFound);
    EXPECT_TRUE(error.Description().contains(QString::fromStdString(missing)));
  }
}

// Runs the built helper with C: and D: mapped to fresh folders.
class ClusterHelperRun : public testing::Test {
 protected:
  struct Outcome {
    // Stays -1 when a test reads an Outcome that Run did not fill.
    int exitCode = -1;
    QByteArray standardError;
  };

  Outcome Run(const QStringList& arguments, const std::function<void()>& inChild = {}) {
    QProcess helper;
    // Qt runs the modifier in the child before it starts the helper, so limits set there apply to
    // the helper alone.
    if (inChild) helper.setChildProcessModifier(inChild);
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/__7303__.com"),
                 arguments);
    EXPECT_TRUE(helper.waitForFinished(10000)) << helper.errorString().toStdString();
    // Requiring a normal exit makes a helper killed by a signal fail here. The test that expects a
    // crash exit starts its own QProcess.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    return {helper.exitCode(), helper.readAllStandardError()};
  }

  std::string ResultPath() const { return driveC_.Path("__7303__.tmp"); }

  // A missing result file records a failure and yields an empty array.
  QByteArray Result() const {
    QFile file(QString::fromStdString(ResultPath()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no result file";
    return file.readAll();
  }

  // Everything in drive C's folder, hidden names included, so that a
  // temporary file left behind shows up.
  QStringList FilesOnC() const {
    return QDir(QString::fromStdString(driveC_.Root()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  // The mapping has the form "C=<folder>;D=<folder>", one drive per entry separated by semicolons.
  QByteArray Map(const std::string& c, const std::string& d) const {
    return QByteArray::fromStdString("C=" + c + ";D=" + d);
  }

  TempTree driveC_;
  TempTree driveD_;
};

TEST_F(ClusterHelperRun, WritesTheRecordOfTheDrivesVolumeAndNothingElse) {
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));
  // A stale answer from an earlier run is replaced, never merged.
  driveC_.AddFile("__7303__.tmp", QByteArray(100, 'x'));

  // Only D: is asked about, while the result goes to C:.
  const Outcome outcome = Run({QStringLiteral("D:")});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();

  const QByteArray record = Result();
  // Exactly 44 bytes, so the 100-byte stale file was replaced and not appended to.
  ASSERT_EQ(record.size(), 44);
  EXPECT_EQ(Read16(record, 0), 44);
  EXPECT_EQ(Read16(record, 2), 0);
  const RecordFields fields = Fields(record);
  const StatFigures stat = StatOfVolume(driveD_.Root());
  EXPECT_EQ(fields.bytesPerSector, 512u);
  // Sectors per cluster times 512 must give stat's block size.
  EXPECT_EQ(std::uint64_t{fields.sectorsPerCluster} * 512, stat.blockSize);
  EXPECT_EQ(fields.totalClusters, std::min<std::uint64_t>(stat.totalBlocks, kMax32));
  EXPECT_EQ(fields.totalUnits, fields.totalClusters);
  EXPECT_LE(fields.availableClusters, fields.totalClusters);
  // Only the result name remains, so no temporary file was left in C:'s folder.
  EXPECT_EQ(FilesOnC(), QStringList{QStringLiteral("__7303__.tmp")});
}

TEST_F(ClusterHelperRun, ReportsFailureWithQZAndANonZeroExit) {
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));
  const std::vector<QStringList> calls = {
      {},                                              // no argument
      {QStringLiteral("Q:")},                          // a drive that is not mapped
      {QStringLiteral("D")},                           // no designator
      {QStringLiteral("D:\\Ordner")},                  // a path, not a drive
      {QStringLiteral("D:"), QStringLiteral("E:")},    // more than one argument
  };
  for (const QStringList& arguments : calls) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const Outcome outcome = Run(arguments);
    EXPECT_NE(outcome.exitCode, 0);
    // Even a refused call writes a record, one starting with "QZ".
    EXPECT_TRUE(Result().startsWith("QZ"));
    EXPECT_EQ(FilesOnC(), QStringList{QStringLiteral("__7303__.tmp")});
    // Removed so that each case's record is its own.
    QFile::remove(QString::fromStdString(ResultPath()));
  }

  // A drive whose folder has gone cannot be asked.
  ScopedEnv vanished("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Path("weg")));
  EXPECT_NE(Run({QStringLiteral("D:")}).exitCode, 0);
  EXPECT_TRUE(Result().startsWith("QZ"));
}

// A helper whose program has gone before it could ask to end with it (the
// variable names a process that is not its parent) ends at once, by
// SIGTERM, and writes nothing.
TEST_F(ClusterHelperRun, EndsAtOnceWhenItsProgramHasGone) {
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));
  // The value names a process id that is not the helper's parent.
  ScopedEnv gone(platform::kParentVariable, QByteArray::number(0x7ffffff0));
  QProcess helper;
  helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/__7303__.com"),
               {QStringLiteral("D:")});
  ASSERT_TRUE(helper.waitForFinished(10000));
  // Being ended by SIGTERM counts as a crash exit for QProcess.
  EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
  // C:'s folder is empty, so not even a result file was written.
  EXPECT_EQ(FilesOnC(), QStringList());
}

TEST_F(ClusterHelperRun, WithoutDriveCSaysWhyOnStandardError) {
  // A malformed entry for C: is named on standard error, and C: stays free.
  ScopedEnv drives("CLUSTOMAT_DRIVES", QByteArray::fromStdString("C;D=" + driveD_.Root()));
  const Outcome outcome = Run({QStringLiteral("D:")});
  EXPECT_EQ(outcome.exitCode, helper::kHelperNoDriveC);
  EXPECT_TRUE(outcome.standardError.contains("Eintrag \xE2\x80\x9E" "C\xE2\x80\x9C"))
      << outcome.standardError.toStdString();
  EXPECT_TRUE(outcome.standardError.contains("Laufwerk C:")) << outcome.standardError.toStdString();
  // D:'s folder also stays empty, so nothing was written in place of C:.
  EXPECT_TRUE(QDir(QString::fromStdString(driveD_.Root()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .isEmpty());
}

TEST_F(ClusterHelperRun, ReplacesALinkPlantedAsTheResultNameAndNotItsTarget) {
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));
  driveD_.AddFile("victim", "the user's own file");
  // The result name on C: is a symbolic link pointing at a file in D:'s folder.
  driveC_.AddSymlink("__7303__.tmp", driveD_.Path("victim"));

  const Outcome outcome = Run({QStringLiteral("D:")});

  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
  QFile victim(QString::fromStdString(driveD_.Path("victim")));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), QByteArray("the user's own file"));
  // The link itself was replaced by a regular file holding the record.
  EXPECT_FALSE(fs::is_symlink(ResultPath()));
  EXPECT_EQ(Result().size(), 44);
  EXPECT_EQ(FilesOnC(), QStringList{QStringLiteral("__7303__.tmp")});
}

// When the result file cannot be written, the exit code says why and no
// file, temporary or not, is left behind.
TEST_F(ClusterHelperRun, ExitCodeTellsWhyTheResultCouldNotBeWritten) {
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));

  // A folder holds the result's name.
  driveC_.AddFolder("__7303__.tmp");
  EXPECT_EQ(Run({QStringLiteral("D:")}).exitCode, helper::kHelperNameTaken);
  // The folder occupying the result name stays as it was.
  EXPECT_TRUE(fs::is_directory(ResultPath()));
  EXPECT_EQ(FilesOnC(), QStringList{QStringLiteral("__7303__.tmp")});
  // Removed so the next case finds the name free.
  fs::remove(ResultPath());

  // The file may grow no further than 10 bytes: a write fails half done.
  const Outcome cut = Run({QStringLiteral("D:")}, [] {
    // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
    // helper by signal.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(cut.exitCode, helper::kHelperWriteFailed) << cut.standardError.toStdString();
  // Not even a partial result or a temporary file remains on C:.
  EXPECT_TRUE(FilesOnC().isEmpty()) << FilesOnC().join(u' ').toStdString();

  // C:'s folder does not exist.
  ScopedEnv missing("CLUSTOMAT_DRIVES", Map(driveC_.Path("weg"), driveD_.Root()));
  EXPECT_EQ(Run({QStringLiteral("D:")}).exitCode, helper::kHelperNoFolder);
}

TEST_F(ClusterHelperRun, ExitCodeTellsARefusedReadOnlyOrFullFolder) {
  // Root ignores permission bits, so only an ordinary user can test the refused folder this way.
  if (::geteuid() != 0) {
    // An ordinary user meets the permission bits.
    ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Root(), driveD_.Root()));
    fs::permissions(driveC_.Root(), fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome outcome = Run({QStringLiteral("D:")});
    // Write permission is restored right after the run, before any check.
    fs::permissions(driveC_.Root(), fs::perms::owner_all);
    EXPECT_EQ(outcome.exitCode, helper::kHelperNoPermission) << outcome.standardError.toStdString();
    // After the permission check, the rest of the test needs mounts and is skipped.
    GTEST_SKIP() << "a read-only or full file system needs root to mount";
  }
  driveC_.AddFolder("ro");
  driveC_.AddFolder("full");
  // Two 16k tmpfs mounts: the one named readOnly is mounted read-only, and the other is filled up
  // below.
  ScopedMount readOnly(ScopedMount::Tmpfs(driveC_.Path("ro"), "16k", true), driveC_.Path("ro"));
  ScopedMount full(ScopedMount::Tmpfs(driveC_.Path("full"), "16k"), driveC_.Path("full"));
  if (!readOnly.Mounted() || !full.Mounted()) GTEST_SKIP() << "this machine allows no mounts";
  QFile filler(QString::fromStdString(driveC_.Path("full/filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
  // Writes until a write comes up short or a flush fails, leaving the 16k tmpfs full.
  while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
  }
  filler.close();

  {
    ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Path("ro"), driveD_.Root()));
    EXPECT_EQ(Run({QStringLiteral("D:")}).exitCode, helper::kHelperReadOnly);
  }
  ScopedEnv drives("CLUSTOMAT_DRIVES", Map(driveC_.Path("full"), driveD_.Root()));
  const Outcome outcome = Run({QStringLiteral("D:")});
  EXPECT_EQ(outcome.exitCode, helper::kHelperDiskFull) << outcome.standardError.toStdString();
  // The full folder holds only the filler, so no partial result was left behind.
  EXPECT_EQ(QDir(QString::fromStdString(driveC_.Path("full")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("filler")});
}

}  // namespace
