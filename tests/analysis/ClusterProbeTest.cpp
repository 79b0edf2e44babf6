#include "analysis/ClusterProbe.h"

#include "EngineFixtures.h"
#include "helper/FreeSpaceRecord.h"
#include "helper/HelperProtocol.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "shared/QZSAMMLUNG2DIVFU.h"
#include "support/FileClock.h"
#include "support/RecordingView.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <string_view>

namespace {

using analysis::ProbeSettings;
using enginetest::DriveTree;
using enginetest::FreeSpaceRecord;
using testsupport::RecordingView;
namespace fs = std::filesystem;

TEST(DriveSpecOfTest, UpperCasesAndCutsAtTheFirstBlank) {
  const std::pair<QString, QString> cases[] = {
      {"c: [SYSTEM]", "C:"}, {"d:", "D:"}, {"e: [/mnt/my disk]", "E:"}, {"", ""}};
  for (const auto& [entry, spec] : cases) {
    EXPECT_EQ(analysis::DriveSpecOf(entry), spec) << entry.toStdString();
  }
}

// True when the file system of `path` keeps birth times.
bool KeepsBirthTimes(const std::string& path) {
  struct statx stx {};
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &stx) == 0 &&
         (stx.stx_mask & STATX_BTIME) != 0;
}

// True while `pid` runs; a zombie that no one reaped has ended.
bool Alive(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Names in `folder`, hidden ones too.
QStringList NamesIn(const std::string& folder) {
  QStringList names = QDir(QString::fromStdString(folder))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

class ProbeTest : public testing::Test {
 protected:
  ProbeSettings Helper(const QString& helperPath) {
    ProbeSettings settings;
    settings.helperPath = helperPath;
    settings.timeout = std::chrono::milliseconds(5000);
    settings.pollInterval = std::chrono::milliseconds(5);
    return settings;
  }
  // Whether the probe's folder, with any result in it, is still in C:.
  bool ResultExists() const { return drive_.ProbeFolderLeft(); }

  // A helper that writes its process id to "pid", then sleeps and would
  // answer half a minute later, as a helper stuck on a slow volume.
  QString SlowHelper() {
    const std::string pid = drive_.Tree().Path("pid");
    return drive_.AddHelper(
        "slow.sh", "echo $$ > '" + pid + ".new' && mv '" + pid + ".new' '" + pid +
                       "'\nsleep 30\nprintf '\\054\\000\\000\\000\\010\\000\\000\\000' > "
                       "\"$RESULT.part\" && mv \"$RESULT.part\" \"$RESULT\"");
  }
  // The slow helper's process id once it has written it.
  std::string SlowHelperPid() {
    QFile file(QString::fromStdString(drive_.Tree().Path("pid")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : "";
  }
  // The helper has been ended and reaped, so that it cannot answer late,
  // and the probe's folder is gone.
  void ExpectHelperEndedAndNoResult(const std::string& pid) {
    ASSERT_FALSE(pid.empty()) << "the helper never ran";
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the helper still runs or was not reaped";
    EXPECT_FALSE(ResultExists()) << "the probe's folder was left behind";
  }

  // A probe error's description, or a failure when there is none.
  QString ErrorOf(const ProbeSettings& settings) {
    try {
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, settings);
    } catch (const platform::RuntimeError& error) {
      return error.Description();
    }
    ADD_FAILURE() << "the probe should have failed";
    return {};
  }

  // The error number and description of a probe by the program's own
  // helper with C: mapped to `cFolder`; a failure when the probe succeeds.
  std::pair<int, QString> RealHelperErrorOn(const std::string& cFolder) {
    const platform::DriveMap window = platform::DriveMap::Parse(
        QString::fromStdString("C=" + cFolder + ";T=" + drive_.Tree().Root()));
    ProbeSettings settings = Helper(platform::DriveMap::FromEnvironment().ToWinPath(
        QCoreApplication::applicationDirPath().toStdString() + "/__7303__.com"));
    settings.drives = &window;
    try {
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, settings);
    } catch (const platform::RuntimeError& error) {
      return {error.Number(), error.Description()};
    }
    ADD_FAILURE() << "the probe should have failed";
    return {0, {}};
  }

  DriveTree drive_;
  RecordingView view_;
};

// Every whole number of sectors is a size; only the seven rows have a row.
// The helper's record for a volume without a size gives size 0.
TEST_F(ProbeTest, SectorsPerClusterGiveClusterSizeAndRow) {
  const struct {
    const char* name;
    QByteArray record;
    std::int32_t bytes, index;
  } cases[] = {
      {"s1", FreeSpaceRecord(1), 512, 0},
      {"s2", FreeSpaceRecord(2), 1024, 1},
      {"s8", FreeSpaceRecord(8), 4096, 3},
      {"s64", FreeSpaceRecord(64), 32768, 6},
      // Not 2048: a size between two rows belongs to neither.
      {"s3", FreeSpaceRecord(3), 1536, -1},
      {"s128", FreeSpaceRecord(128), 65536, -1},
      {"s256", FreeSpaceRecord(256), 131072, -1},
      {"s65536", FreeSpaceRecord(65536), 33554432, -1},
      // The largest size in 32 bits: 4194303 sectors.
      {"top", FreeSpaceRecord((1 << 22) - 1), 2147483136, -1},
      {"unknown", helper::BuildFreeSpaceRecord(platform::VolumeInfo{}), 0, -1},
  };
  for (const auto& c : cases) {
    const QString helper = drive_.AddRecordHelper(c.name, c.record);
    const analysis::ClusterSize size =
        analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)).size;
    EXPECT_EQ(size.bytes, c.bytes) << c.name;
    EXPECT_EQ(size.index, c.index) << c.name;
    EXPECT_FALSE(ResultExists()) << "the result file must be gone after the probe";
  }
}

TEST_F(ProbeTest, HelperGetsTheDriveSpecAsItsOneArgument) {
  const std::string argsFile = drive_.Tree().Path("args");
  const QString helper = drive_.AddHelper(
      "args.sh", "printf '%s|' \"$@\" > '" + argsFile + "'\n" +
                     "printf '\\054\\000\\000\\000\\010\\000\\000\\000' > \"$RESULT.part\" && "
                     "mv \"$RESULT.part\" \"$RESULT\"");
  analysis::ProbeClusterSize(analysis::DriveSpecOf(QStringLiteral("d: [DATEN]")), view_,
                             Helper(helper));
  QFile args(QString::fromStdString(argsFile));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(args.readAll(), QByteArray("D:|"));
}

// What lies in the C: folder itself under the result file's name (from an
// older version, or put there by anyone) is neither read nor in the way:
// the helper writes into the probe's own folder.
TEST_F(ProbeTest, AResultFileOrFolderInTheCFolderIsNeverReadNorInTheWay) {
  // Read, the leftover would end the program.
  drive_.Tree().AddFile("c/__7303__.tmp", "QZ left over");
  drive_.Tree().AddFolder("c/__7303__.tmp.d");
  const std::string seenFile = drive_.Tree().Path("seen");
  const QString helper = drive_.AddHelper(
      "late.sh", "if [ -e \"$RESULT\" ]; then echo present; else echo absent; fi > '" + seenFile +
                     "'\nsleep 0.2\nprintf '\\054\\000\\000\\000\\010\\000\\000\\000' > "
                     "\"$RESULT.part\" && mv \"$RESULT.part\" \"$RESULT\"");

  const analysis::ClusterSize size =
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)).size;

  EXPECT_EQ(size.bytes, 4096);
  EXPECT_EQ(NamesIn(drive_.CRoot()), (QStringList{"__7303__.tmp", "__7303__.tmp.d"}));
  QFile seen(QString::fromStdString(seenFile));
  ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
  EXPECT_EQ(seen.readAll().trimmed(), QByteArray("absent"));
  // The wait processed events while the helper slept.
  EXPECT_GT(view_.ProcessEventsCount(), 0);
}

// The probe only reports the failure; the window shows the message and
// ends the program.
TEST_F(ProbeTest, QzMarkerIsReportedAsADriveThatFailedWithoutAMessageOrAnEnd) {
  const QString helper = drive_.AddRecordHelper("qz", QByteArray("QZ unknown drive"));
  bool shown = false;
  platform::ScopedMessagePresenter presenter(
      [&](const QString&, platform::MessageIcon, const QString&) { shown = true; });
  platform::ScopedProgramEndHandler end([](int code) { throw platform::ProgramEnded(code); });

  const analysis::ProbeResult result =
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper));

  EXPECT_TRUE(result.driveFailed);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(ResultExists());
}

TEST_F(ProbeTest, LowerCaseQzIsDecodedAsARecord) {
  QByteArray record = FreeSpaceRecord(8);
  record[0] = 'q';
  record[1] = 'z';
  const QString helper = drive_.AddRecordHelper("lower", record);
  const analysis::ClusterSize size =
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)).size;
  EXPECT_EQ(size.bytes, 4096);
  EXPECT_EQ(size.index, 3);
}

TEST_F(ProbeTest, RecordsWithoutAUsableClusterSizeFailWithAMessage) {
  const struct {
    const char* name;
    QByteArray record;
  } cases[] = {
      {"short", QByteArray("\x2c\0\0\0\x08\0\0", 7)},
      // Sectors of 512 bytes but none per cluster: not the helper's way of
      // saying that the volume reports no size.
      {"zero", FreeSpaceRecord(0)},
      {"negative", FreeSpaceRecord(-1)},
      {"overflow", FreeSpaceRecord(1 << 22)},
  };
  for (const auto& c : cases) {
    const QString description = ErrorOf(Helper(drive_.AddRecordHelper(c.name, c.record)));
    EXPECT_TRUE(description.contains(QStringLiteral("keine gültige Clustergröße")))
        << c.name << ": " << description.toStdString();
    EXPECT_FALSE(ResultExists()) << c.name;
  }
}

TEST_F(ProbeTest, HelperThatEndsWithoutAnswerIsReportedWithoutWaitingForTheLimit) {
  ProbeSettings settings = Helper(drive_.AddHelper("silent.sh", "exit 0"));
  settings.timeout = std::chrono::minutes(1);
  const auto started = std::chrono::steady_clock::now();

  const QString description = ErrorOf(settings);

  EXPECT_TRUE(description.contains(QStringLiteral("doch sie fehlt")))
      << description.toStdString();
  EXPECT_LT(std::chrono::steady_clock::now() - started, settings.timeout / 2);
}

TEST_F(ProbeTest, HelperThatNeverAnswersTimesOutAndIsEnded) {
  ProbeSettings settings = Helper(SlowHelper());
  settings.timeout = std::chrono::milliseconds(300);
  settings.slowNotice = std::chrono::milliseconds(100);
  // Time runs once the helper has started for sure, 50 ms at every look
  // of the probe, however long the machine takes: told at the third look,
  // given up at the sixth.
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed{0};
  settings.clock = [start, &elapsed] { return start + elapsed; };
  QStringList statusAtLook;
  view_.SetEventsHook([&](int) {
    if (SlowHelperPid().empty()) return true;
    statusAtLook << view_.Status();
    elapsed += std::chrono::milliseconds(50);
    return true;
  });

  const QString description = ErrorOf(settings);

  const QString slow = analysis::SlowDriveText(QStringLiteral("C:"));
  EXPECT_EQ(statusAtLook, (QStringList{{}, {}, slow, slow, slow, slow}));
  EXPECT_TRUE(description.contains(QStringLiteral("nicht rechtzeitig geantwortet")))
      << description.toStdString();
  ExpectHelperEndedAndNoResult(SlowHelperPid());
}

TEST_F(ProbeTest, MissingHelperCannotBeStarted) {
  const QString description = ErrorOf(Helper(QStringLiteral("T:\\no-such-helper")));
  EXPECT_TRUE(description.contains(QStringLiteral("konnte nicht gestartet werden")))
      << description.toStdString();
}

TEST_F(ProbeTest, ClosingTheWindowEndsTheWaitAndTheHelper) {
  const QString helper = SlowHelper();
  // The window closes once the helper has started for sure.
  view_.SetEventsHook([&](int) { return SlowHelperPid().empty(); });
  EXPECT_THROW(analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)),
               analysis::RunCancelled);
  ExpectHelperEndedAndNoResult(SlowHelperPid());
}

TEST_F(ProbeTest, PlantedLinksFifosAndOversizedFilesAreInvalidResults) {
  drive_.Tree().AddFile("victim", QByteArray("QZ would end the program"));
  const struct {
    const char* name;
    std::string body;
    const char* reason;
  } cases[] = {
      {"link", "ln -s '" + drive_.Tree().Path("victim") + "' \"$RESULT\"", "symbolischer Verweis"},
      {"fifo", "mkfifo \"$RESULT\"", "benannte Pipe"},
      {"folder", "mkdir \"$RESULT\"", "keine gewöhnliche Datei"},
      {"huge", "head -c 5000 /dev/zero > \"$RESULT.part\" && mv \"$RESULT.part\" \"$RESULT\"",
       "zu lang"},
  };
  for (const auto& c : cases) {
    ProbeSettings settings = Helper(drive_.AddHelper(c.name, c.body));
    settings.timeout = std::chrono::minutes(1);
    const auto started = std::chrono::steady_clock::now();
    const QString description = ErrorOf(settings);
    EXPECT_TRUE(description.contains(QStringLiteral("ist ungültig")) &&
                description.contains(QString::fromUtf8(c.reason)))
        << c.name << ": " << description.toStdString();
    // Judged when the helper ended, not when the time limit passed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, settings.timeout / 2) << c.name;
    EXPECT_FALSE(ResultExists()) << c.name;
  }
  QFile victim(QString::fromStdString(drive_.Tree().Path("victim")));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), QByteArray("QZ would end the program"));
}

// Each way a helper can end without a result has a message of its own.
TEST_F(ProbeTest, EveryHelperFailureNamesItsReason) {
  const struct {
    std::string body;
    int number;
    const char* text;
  } cases[] = {
      {"exit " + std::to_string(helper::kHelperNoPermission), platform::kPermissionDenied,
       "keine Schreibberechtigung"},
      {"exit " + std::to_string(helper::kHelperReadOnly), platform::kPermissionDenied,
       "schreibgeschützt"},
      {"exit " + std::to_string(helper::kHelperDiskFull), platform::kDiskFull, "ist voll"},
      {"exit " + std::to_string(helper::kHelperNameTaken), platform::kPathFileAccess,
       "liegt ein Ordner namens __7303__.tmp"},
      {"exit " + std::to_string(helper::kHelperNoFolder), platform::kPathNotFound, "existiert nicht"},
      {"exit " + std::to_string(helper::kHelperNoDriveC), platform::kDeviceUnavailable,
       "Laufwerk C: keinem Ordner zugeordnet"},
      {"exit " + std::to_string(helper::kHelperWriteFailed), platform::kPathFileAccess,
       "nicht schreiben"},
      {"exit " + std::to_string(helper::kHelperTemporaryGone), platform::kPathFileAccess,
       "entfernt oder umbenannt, bevor sie zur Ergebnisdatei"},
      {"exit 0", platform::kFileNotFound, "geschrieben, doch sie fehlt"},
      {"exit 42", platform::kFileNotFound, "mit dem Code 42 beendet"},
      {"kill -9 $$", platform::kFileNotFound, "durch das Signal 9 abgebrochen"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const ProbeSettings settings = Helper(drive_.AddHelper("fail" + std::to_string(n++), c.body));
    try {
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, settings);
      ADD_FAILURE() << c.body;
    } catch (const platform::RuntimeError& error) {
      EXPECT_EQ(error.Number(), c.number) << c.body;
      EXPECT_TRUE(error.Description().contains(QString::fromUtf8(c.text)))
          << c.body << ": " << error.Description().toStdString();
    }
  }
}

TEST_F(ProbeTest, ProblemsFoundBeforeTheStartAreNamed) {
  const std::string marker = drive_.Tree().Path("started");
  const QString helper = drive_.AddHelper("marks.sh", "touch '" + marker + "'");

  // A map that leaves C: unmapped names its malformed entries.
  const platform::DriveMap noC = platform::DriveMap::Parse(
      QStringLiteral("C;T=") + QString::fromStdString(drive_.Tree().Root()));
  ProbeSettings settings = Helper(helper);
  settings.drives = &noC;
  QString description = ErrorOf(settings);
  EXPECT_TRUE(description.contains(QStringLiteral("Laufwerk C: ist keinem Ordner zugeordnet")) &&
              description.contains(QStringLiteral("Eintrag \u201EC\u201C")))
      << description.toStdString();

  // A helper that may not be run.
  drive_.Tree().AddFile("plain.com", "#!/bin/sh\n");
  description = ErrorOf(Helper(QStringLiteral("T:\\plain.com")));
  EXPECT_TRUE(description.contains(QStringLiteral("konnte nicht gestartet werden")) &&
              description.contains(QStringLiteral("darf nicht ausgeführt werden")) &&
              !description.startsWith(QStringLiteral("Datei nicht gefunden")))
      << description.toStdString();
  EXPECT_FALSE(fs::exists(marker)) << "the helper ran";
}

// The helper resolves drives with the map the window shows, not with one of
// its own: here the environment the program started with knows no D:.
TEST_F(ProbeTest, HelperMeasuresTheDriveOfTheWindowsMap) {
  const std::string realHelper =
      QCoreApplication::applicationDirPath().toStdString() + "/__7303__.com";
  const std::string seen = drive_.Tree().Path("seen");
  const QString helper = drive_.AddHelper(
      "wrap.sh", "printf '%s' \"$CLUSTOMAT_DRIVES\" > '" + seen + "'\nexec '" + realHelper +
                     "' \"$@\"");
  drive_.Tree().AddFolder("d");
  const platform::DriveMap window = platform::DriveMap::Parse(QString::fromStdString(
      "C=" + drive_.CRoot() + ";D=" + drive_.Tree().Path("d") + ";T=" + drive_.Tree().Root()));
  ProbeSettings settings = Helper(helper);
  settings.drives = &window;

  const analysis::ClusterSize size = analysis::ProbeClusterSize(QStringLiteral("D:"), view_,
                                                                settings).size;

  // The window's map, but with C: standing for the probe's own folder in
  // the C: folder.
  QFile handed(QString::fromStdString(seen));
  ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
  const QList<QByteArray> entries = handed.readAll().split(';');
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0].startsWith(QByteArray::fromStdString("C=" + drive_.CRoot() +
                                                              "/.__7303__.run.")))
      << entries[0].toStdString();
  EXPECT_EQ(entries.mid(1), window.ToVariable().split(';').mid(1));
  QProcess stat;
  stat.start(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                      QStringLiteral("%S"),
                                      QString::fromStdString(drive_.Tree().Path("d"))});
  ASSERT_TRUE(stat.waitForFinished(10000));
  EXPECT_EQ(size.bytes, stat.readAllStandardOutput().trimmed().toInt());
  EXPECT_FALSE(ResultExists());
}

TEST_F(ProbeTest, RealHelperReportsTheDrivesClusterSize) {
  const QString realHelper =
      QZSAMMLUNG2DIVFU::AppPath() + QLatin1StringView(helper::kHelperName);
  if (!QFileInfo::exists(QString::fromStdString(
          platform::DriveMap::FromEnvironment().ToHostPath(realHelper)))) {
    GTEST_SKIP() << "the helper program has not been built";
  }
  ProbeSettings settings;
  settings.timeout = std::chrono::milliseconds(10000);
  const analysis::ClusterSize size = analysis::ProbeClusterSize(QStringLiteral("C:"), view_,
                                                                settings).size;
  EXPECT_EQ(size.bytes, 512 << size.index);
  EXPECT_GE(size.index, 0);
  EXPECT_LE(size.index, 6);
  EXPECT_FALSE(ResultExists());
}

// End to end, where the test may mount: the real helper on a full C:.
TEST_F(ProbeTest, RealHelperOnAFullDriveCSaysTheDiskIsFull) {
  drive_.Tree().AddFolder("full");
  testsupport::ScopedMount full(testsupport::ScopedMount::Tmpfs(drive_.Tree().Path("full"), "16k"),
                                drive_.Tree().Path("full"));
  if (!full.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  QFile filler(QString::fromStdString(drive_.Tree().Path("full/filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
  while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
  }
  filler.close();
  const auto [number, description] = RealHelperErrorOn(drive_.Tree().Path("full"));
  EXPECT_EQ(number, platform::kDiskFull);
  EXPECT_TRUE(description.contains(QStringLiteral("ist voll"))) << description.toStdString();
}

// A record the user's helper wrote at another time (512-byte clusters, where
// this run would find 4096), put into the result file's place by the
// helper itself as a second user could: it is never this run's answer.
TEST_F(ProbeTest, AnOldRecordPutInPlaceIsNeverTakenForThisRunsAnswer) {
  const struct {
    const char* name;
    const char* put;
    const char* reason;
    bool needsBirthTime;
  } cases[] = {
      {"hardlink", "ln \"$OLD\" \"$RESULT\"", "hat 2 Verweise (harte Links)", false},
      {"moved", "mv \"$OLD\" \"$RESULT\"", "wurde vor Beginn dieses Laufs angelegt", true},
      {"relinked", "ln \"$OLD\" \"$RESULT.x\" && rm \"$OLD\" && mv \"$RESULT.x\" \"$RESULT\"",
       "wurde vor Beginn dieses Laufs angelegt", true},
  };
  for (const auto& c : cases) drive_.Tree().AddFile(std::string("old-") + c.name, FreeSpaceRecord(1));
  // Born before the probe starts, by the clock that stamps the files.
  ASSERT_TRUE(testsupport::WaitTillFileClockPasses(drive_.Tree().Path("old-relinked")));
  const bool birthTimes = KeepsBirthTimes(drive_.Tree().Path("old-hardlink"));
  for (const auto& c : cases) {
    if (c.needsBirthTime && !birthTimes) continue;
    const std::string old = drive_.Tree().Path(std::string("old-") + c.name);
    const QString description =
        ErrorOf(Helper(drive_.AddHelper(c.name, "OLD='" + old + "'\n" + c.put)));
    EXPECT_TRUE(description.contains(QStringLiteral("ist ungültig und wurde nicht gelesen")) &&
                description.contains(QString::fromUtf8(c.reason)))
        << c.name << ": " << description.toStdString();
    EXPECT_FALSE(ResultExists()) << c.name;
  }
  if (!birthTimes) GTEST_SKIP() << "no birth times here: only the hard link was tried";
}

// However the probe ends, nothing of its helper is left: no process, no
// child of it, no record and no temporary file, and nothing appears later.
TEST_F(ProbeTest, NothingOfTheHelperOutlivesTheProbe) {
  const std::string child = drive_.Tree().Path("child-pid");
  // The child's process id, put in place whole.
  const std::string rememberChild = "echo $! > '" + child + ".new' && mv '" + child + ".new' '" +
                                    child + "'\n";
  const std::string record = "printf '\\054\\000\\000\\000\\001\\000\\000\\000' > \"$RESULT.part\" "
                             "&& mv \"$RESULT.part\" \"$RESULT\"";
  const struct {
    const char* name;
    std::string body;
    const char* reason;
    // Whether the time limit passes once the child has started.
    bool limitPasses;
  } cases[] = {
      // A child of its own, and both sleep past the time limit.
      {"child", "sleep 30 &\n" + rememberChild + "sleep 30", "nicht rechtzeitig", true},
      // Ends at once; its child writes the answer the moment the helper is
      // gone, as late as an answer can come, and stays.
      {"late",
       "(while kill -0 $$ 2>/dev/null; do sleep 0.01; done; " + record + "; sleep 30) &\n" +
           rememberChild + "exit 0",
       "doch sie fehlt", false},
      // Stuck in the middle of writing, its temporary file begun.
      {"stuck",
       "printf '\\054' > \"$(dirname \"$RESULT\")/.__7303__.tmp.k3x9\"\nsleep 30 &\n" +
           rememberChild + "sleep 30",
       "nicht rechtzeitig", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(child);
    ProbeSettings settings = Helper(drive_.AddHelper(c.name, c.body));
    settings.timeout = std::chrono::minutes(1);
    if (c.limitPasses) {
      const auto start = std::chrono::steady_clock::now();
      settings.clock = [&child, start] {
        return fs::exists(child) ? start + std::chrono::hours(1) : start;
      };
    }
    const QString description = ErrorOf(settings);
    EXPECT_TRUE(description.contains(QString::fromUtf8(c.reason))) << description.toStdString();
    QFile file(QString::fromStdString(child));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string pid = file.readAll().trimmed().toStdString();
    // A killed process may take a while to go on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Alive(pid) && std::chrono::steady_clock::now() < deadline) QThread::msleep(5);
    EXPECT_FALSE(Alive(pid)) << "the helper's child runs on";
    // Neither the helper nor its child runs any more: nothing can appear
    // later.
    EXPECT_EQ(NamesIn(drive_.CRoot()), QStringList()) << "left in C:";
  }
}

// The user's own temporary files that killed helpers left are removed;
// what only looks like one (a link to another file) is not followed.
TEST_F(ProbeTest, LeftoverTemporaryFilesOfTheUserAreRemovedAndLinksNotFollowed) {
  drive_.Tree().AddFile("victim", "keep me");
  drive_.Tree().AddFile("c/.__7303__.tmp.a1b2", QByteArray("\x2c\0\0\0\x01\0\0\0", 8));
  drive_.Tree().AddSymlink("c/.__7303__.tmp.link", drive_.Tree().Path("victim"));
  drive_.Tree().AddFile("c/own-file", "stays");
  const QString helper = drive_.AddRecordHelper("record", FreeSpaceRecord(8));

  EXPECT_EQ(analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)).size.bytes, 4096);

  EXPECT_EQ(NamesIn(drive_.CRoot()), (QStringList{".__7303__.tmp.link", "own-file"}));
  QFile victim(QString::fromStdString(drive_.Tree().Path("victim")));
  ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
  EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
}

// The real helper on a read-only C: says so, rather than how an old result
// could not be removed.
TEST_F(ProbeTest, RealHelperOnAReadOnlyDriveCSaysSo) {
  drive_.Tree().AddFolder("ro");
  testsupport::ScopedMount readOnly(
      testsupport::ScopedMount::Tmpfs(drive_.Tree().Path("ro"), "16k", true),
      drive_.Tree().Path("ro"));
  if (!readOnly.Mounted()) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
  const auto [number, description] = RealHelperErrorOn(drive_.Tree().Path("ro"));
  EXPECT_EQ(number, platform::kPermissionDenied);
  EXPECT_TRUE(description.contains(QStringLiteral("schreibgeschützt")))
      << description.toStdString();
}

// A user's runs with a shared C: folder into which a second user plants
// links, files and the user's own older records as fast as he can: every
// answer the user sees is the true one or an error, and nothing of the
// user's runs is left. Users are played by forked processes with ids of
// their own; no account is needed.
// The C: folder on an ext4 volume of 1 KB blocks made with 128-byte
// inodes, which keep no birth time, mounted from a loop device at
// `folder` for the life of the object.
class NoBirthTimeVolume {
 public:
  explicit NoBirthTimeVolume(testsupport::TempTree& tree)
      : image_(tree.Path("ext4.img")), folder_(tree.Path("vol")) {
    tree.AddFolder("vol");
    QFile image(QString::fromStdString(image_));
    if (::geteuid() != 0 || !image.open(QIODevice::WriteOnly) || !image.resize(64 << 20)) return;
    image.close();
    QProcess make;
    make.start(QStringLiteral("mkfs.ext4"),
               {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128"),
                QStringLiteral("-b"), QStringLiteral("1024"), QString::fromStdString(image_)});
    if (!make.waitForFinished(60000) || make.exitCode() != 0) return;
    mount_ = std::make_unique<testsupport::ScopedMount>(
        QStringList{QStringLiteral("-o"), QStringLiteral("loop"), QString::fromStdString(image_),
                    QString::fromStdString(folder_)},
        folder_);
  }
  bool Mounted() const { return mount_ != nullptr && mount_->Mounted(); }
  const std::string& Folder() const { return folder_; }

 private:
  std::string image_;
  std::string folder_;
  std::unique_ptr<testsupport::ScopedMount> mount_;
};

TEST(SharedDriveCTest, ASecondUserNeverMakesTheProbeShowAWrongSize) {
  if (::geteuid() != 0) GTEST_SKIP() << "playing two users needs root";
  constexpr uid_t kUser = 64731;
  constexpr uid_t kIntruder = 64732;
  const std::string helperPath =
      QCoreApplication::applicationDirPath().toStdString() + "/__7303__.com";
  QStringList skipped;
  const std::pair<bool, mode_t> places[] = {
      {false, 01777}, {false, 0777}, {true, 01777}, {true, 0777}};
  for (const auto& [withoutBirthTimes, mode] : places) {
    SCOPED_TRACE(std::string(withoutBirthTimes ? "ext4 -I 128, " : "") +
                 (mode == 01777 ? "sticky" : "not sticky"));
    testsupport::TempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    std::unique_ptr<NoBirthTimeVolume> volume;
    std::string place = tree.Root();
    if (withoutBirthTimes) {
      volume = std::make_unique<NoBirthTimeVolume>(tree);
      if (!volume->Mounted()) {
        skipped << QStringLiteral("no ext4 loop volume here (mkfs.ext4, loop devices)");
        continue;
      }
      place = volume->Folder();
      ::chmod(place.c_str(), 0755);
      ASSERT_FALSE(KeepsBirthTimes(place)) << "the volume keeps birth times after all";
    }
    const std::string shared = place + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ::chmod(shared.c_str(), mode);
    // The user's own files in the shared folder: an open fake record and
    // records of earlier runs.
    const auto addRecord = [&](const std::string& name) {
      QFile file(QString::fromStdString(shared + "/" + name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(FreeSpaceRecord(1));
    };
    addRecord("fake");
    ::chmod((shared + "/fake").c_str(), 0666);
    for (int i = 0; i < 20; ++i) addRecord("old" + std::to_string(i));
    for (const QString& name : NamesIn(shared)) {
      ASSERT_EQ(::chown((shared + "/" + name.toStdString()).c_str(), kUser, kUser), 0);
    }
    // Born (or, without birth times, changed) before the user's runs start.
    for (const QString& name : NamesIn(shared)) {
      ASSERT_TRUE(testsupport::WaitTillFileClockPasses(shared + "/" + name.toStdString()));
    }

    const pid_t intruder = ::fork();
    ASSERT_GE(intruder, 0);
    if (intruder == 0) {
      if (::setgid(kIntruder) != 0 || ::setuid(kIntruder) != 0) ::_exit(2);
      const std::string result = shared + "/__7303__.tmp";
      for (unsigned round = 0;; ++round) {
        switch (round % 6) {
          case 0:
            (void)!::link((shared + "/fake").c_str(), result.c_str());
            break;
          case 1:
            (void)!::rename((shared + "/old" + std::to_string(round % 20)).c_str(),
                            result.c_str());
            break;
          case 2:
            (void)!::symlink((shared + "/fake").c_str(), result.c_str());
            break;
          case 5:
            // The runs' own folders: moved away, and one of the intruder's
            // with a record in their place.
            if (DIR* dir = ::opendir(shared.c_str())) {
              while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (!name.starts_with(".__7303__.run.") || name.ends_with(".gone")) continue;
                const std::string folder = shared + "/" + name;
                if (::rename(folder.c_str(), (folder + ".gone").c_str()) != 0) continue;
                (void)!::mkdir(folder.c_str(), 0777);
                (void)!::rename((shared + "/old" + std::to_string(round % 20)).c_str(),
                                (folder + "/__7303__.tmp").c_str());
              }
              ::closedir(dir);
            }
            break;
          case 3:
            if (DIR* dir = ::opendir(shared.c_str())) {
              while (const dirent* entry = ::readdir(dir)) {
                if (std::string_view(entry->d_name).starts_with(".__7303__.tmp.")) {
                  (void)!::rename((shared + "/" + entry->d_name).c_str(), result.c_str());
                }
              }
              ::closedir(dir);
            }
            break;
          default:
            if (const int fd = ::open(result.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); fd >= 0) {
              (void)!::write(fd, FreeSpaceRecord(1).constData(), 44);
              ::close(fd);
            }
        }
        // Now and then the coast is clear: what is the intruder's own goes.
        ::usleep(500 + round % 7 * 500);
        (void)!::unlink(result.c_str());
        ::usleep(2000 + round % 3 * 4000);
      }
    }

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t user = ::fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
      ::close(pipeFds[0]);
      auto say = [&](const QString& line) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        (void)!::write(pipeFds[1], bytes.constData(), std::size_t(bytes.size()));
      };
      if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(2);
      if (::access(helperPath.c_str(), X_OK) != 0) {
        say(QStringLiteral("skip"));
        ::_exit(0);
      }
      const platform::DriveMap window =
          platform::DriveMap::Parse(QString::fromStdString("C=" + shared));
      ProbeSettings settings;
      settings.helperPath = platform::DriveMap::FromEnvironment().ToWinPath(helperPath);
      settings.drives = &window;
      settings.timeout = std::chrono::milliseconds(3000);
      settings.pollInterval = std::chrono::milliseconds(1);
      RecordingView view;
      for (int run = 0; run < 40; ++run) {
        try {
          say(QString::number(analysis::ProbeClusterSize(QStringLiteral("C:"), view, settings).size.bytes));
        } catch (const platform::RuntimeError& error) {
          say(QStringLiteral("error ") + error.Description());
        }
      }
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(user, &status, 0);
    ::kill(intruder, SIGKILL);
    ::waitpid(intruder, &status, 0);
    if (output.startsWith("skip")) GTEST_SKIP() << "the helper is out of another user's reach";

    struct statvfs stats {};
    ASSERT_EQ(::statvfs(shared.c_str(), &stats), 0);
    const QByteArray truth = QByteArray::number(qulonglong(stats.f_bsize));
    int answers = 0;
    const QList<QByteArray> lines = output.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 40);
    for (const QByteArray& line : lines) {
      if (line.startsWith("error ")) continue;
      ++answers;
      EXPECT_EQ(line, truth) << "a size this run's helper did not write";
    }
    RecordProperty(std::string(withoutBirthTimes ? "noBirthTime" : "") +
                       (mode == 01777 ? "stickyAnswers" : "openAnswers"),
                   answers);
    // Nothing of the user's runs: no temporary file, no record of theirs
    // in the result's place, no process.
    for (const QString& name : NamesIn(shared)) {
      struct stat st {};
      ASSERT_EQ(::lstat((shared + "/" + name.toStdString()).c_str(), &st), 0);
      // A folder the intruder moved away mid-run is removed at the next
      // probe, which the last run has not.
      const bool probeLeftover = name.startsWith(QStringLiteral(".__7303__.tmp.")) ||
                                 (name.startsWith(QStringLiteral(".__7303__.run.")) &&
                                  !name.endsWith(QStringLiteral(".gone")));
      if (probeLeftover) {
        EXPECT_NE(st.st_uid, kUser) << "left: " << name.toStdString();
      }
    }
    // A helper killed a moment ago may not have died yet on a busy machine:
    // what counts is that none lingers.
    const auto usersProcesses = [&] {
      QStringList alive;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        struct stat st {};
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            ::stat(entry.path().c_str(), &st) != 0) {
          continue;
        }
        if (st.st_uid == kUser && Alive(pid)) alive << QString::fromStdString(pid);
      }
      return alive;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!usersProcesses().isEmpty() && std::chrono::steady_clock::now() < deadline) {
      QThread::msleep(20);
    }
    EXPECT_EQ(usersProcesses(), QStringList()) << "processes of the user's run on";
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

// Two windows of one user share the C: folder and press Start at the same
// moment, each on its own drive (a volume of 1 KB clusters, and the test
// tree's): each is shown its own drive's size, round after round, and
// nothing of either is left in C:.
TEST(SharedDriveCTest, TwoProbesAtOnceEachShowTheirOwnDrivesSize) {
  testsupport::TempTree tree;
  NoBirthTimeVolume volume(tree);
  if (!volume.Mounted()) GTEST_SKIP() << "a second drive of 1 KB clusters needs root and ext4";
  tree.AddFolder("c");
  const std::string helperPath =
      QCoreApplication::applicationDirPath().toStdString() + "/__7303__.com";
  const auto clusterOf = [](const std::string& folder) {
    struct statvfs stats {};
    return ::statvfs(folder.c_str(), &stats) == 0 ? QByteArray::number(qulonglong(stats.f_bsize))
                                                : QByteArray();
  };
  const QByteArray truths[] = {clusterOf(volume.Folder()), clusterOf(tree.Root())};
  ASSERT_NE(truths[0], truths[1]);
  const platform::DriveMap map = platform::DriveMap::Parse(QString::fromStdString(
      "C=" + tree.Path("c") + ";D=" + volume.Folder() + ";E=" + tree.Root()));
  constexpr int kRounds = 20;

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t windows[2];
  int answers[2];
  for (int w = 0; w < 2; ++w) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    windows[w] = ::fork();
    ASSERT_GE(windows[w], 0);
    if (windows[w] == 0) {
      ::close(gate[1]);
      ::close(out[0]);
      char go = 0;
      (void)!::read(gate[0], &go, 1);
      ProbeSettings settings;
      settings.helperPath = platform::DriveMap::FromEnvironment().ToWinPath(helperPath);
      settings.drives = &map;
      settings.pollInterval = std::chrono::milliseconds(1);
      RecordingView view;
      for (int round = 0; round < kRounds; ++round) {
        QByteArray line;
        try {
          line = QByteArray::number(
              analysis::ProbeClusterSize(w == 0 ? QStringLiteral("D:") : QStringLiteral("E:"),
                                         view, settings)
                  .size.bytes);
        } catch (const platform::RuntimeError& error) {
          line = "error " + error.Description().toUtf8();
        }
        line += '\n';
        (void)!::write(out[1], line.constData(), std::size_t(line.size()));
      }
      ::_exit(0);
    }
    ::close(out[1]);
    answers[w] = out[0];
  }
  ::close(gate[0]);
  // Both start at once.
  ::close(gate[1]);
  for (int w = 0; w < 2; ++w) {
    QByteArray output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(answers[w], buffer, sizeof buffer)) > 0;) {
      output.append(buffer, got);
    }
    ::close(answers[w]);
    int status = 0;
    ::waitpid(windows[w], &status, 0);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    EXPECT_EQ(lines.size(), kRounds) << "window " << w;
    for (const QByteArray& line : lines) {
      EXPECT_EQ(line, truths[w]) << "window " << w;
    }
  }
  EXPECT_EQ(NamesIn(tree.Path("c")), QStringList());
}

}  // namespace
