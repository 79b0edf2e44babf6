#include "analysis/ClusterProbe.h"

#include "EngineFixtures.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "shared/QZSAMMLUNG2DIVFU.h"
#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <filesystem>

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

class ProbeTest : public testing::Test {
 protected:
  ProbeSettings Helper(const QString& helperPath) {
    ProbeSettings settings;
    settings.helperPath = helperPath;
    settings.timeout = std::chrono::milliseconds(5000);
    settings.pollInterval = std::chrono::milliseconds(5);
    return settings;
  }
  bool ResultExists() const { return fs::exists(drive_.ResultFile()); }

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

  DriveTree drive_;
  RecordingView view_;
};

TEST_F(ProbeTest, SectorsPerClusterGiveClusterSizeAndRow) {
  const struct {
    std::int32_t sectors, bytes, index;
  } cases[] = {{1, 512, 0}, {2, 1024, 1}, {8, 4096, 3}, {64, 32768, 6}};
  for (const auto& c : cases) {
    const QString helper =
        drive_.AddRecordHelper("h" + std::to_string(c.sectors), FreeSpaceRecord(c.sectors));
    const analysis::ClusterSize size =
        analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper));
    EXPECT_EQ(size.bytes, c.bytes) << c.sectors;
    EXPECT_EQ(size.index, c.index) << c.sectors;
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

TEST_F(ProbeTest, LeftoverResultFileIsDeletedBeforeTheHelperStartsAndNeverRead) {
  // Read, the leftover would end the program.
  drive_.Tree().AddFile("c/__7303__.tmp", "QZ left over");
  const std::string seenFile = drive_.Tree().Path("seen");
  const QString helper = drive_.AddHelper(
      "late.sh", "if [ -e \"$RESULT\" ]; then echo present; else echo absent; fi > '" + seenFile +
                     "'\nsleep 0.2\nprintf '\\054\\000\\000\\000\\010\\000\\000\\000' > "
                     "\"$RESULT.part\" && mv \"$RESULT.part\" \"$RESULT\"");

  const analysis::ClusterSize size =
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper));

  EXPECT_EQ(size.bytes, 4096);
  QFile seen(QString::fromStdString(seenFile));
  ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
  EXPECT_EQ(seen.readAll().trimmed(), QByteArray("absent"));
  // The wait processed events while the helper slept.
  EXPECT_GT(view_.ProcessEventsCount(), 0);
}

TEST_F(ProbeTest, QzMarkerShowsTheStopMessageAndEndsTheProgram) {
  const QString helper = drive_.AddRecordHelper("qz", QByteArray("QZ unknown drive"));
  QStringList shown;
  bool resultGoneWhenShown = false;
  platform::ScopedMessagePresenter presenter(
      [&](const QString& text, platform::MessageIcon icon, const QString& caption) {
        shown << text << caption;
        EXPECT_EQ(icon, platform::MessageIcon::kStop);
        resultGoneWhenShown = !ResultExists();
      });
  platform::ScopedProgramEndHandler end([](int code) { throw platform::ProgramEnded(code); });

  EXPECT_THROW(analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)),
               platform::ProgramEnded);
  EXPECT_EQ(shown, (QStringList{"Das Programm konnte das angegeben Laufwerk nicht korrekt "
                                "analysieren und wird daher jetzt abgebrochen.",
                                "Clustomat"}));
  EXPECT_TRUE(resultGoneWhenShown);
}

TEST_F(ProbeTest, LowerCaseQzIsDecodedAsARecord) {
  QByteArray record = FreeSpaceRecord(8);
  record[0] = 'q';
  record[1] = 'z';
  const QString helper = drive_.AddRecordHelper("lower", record);
  const analysis::ClusterSize size =
      analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper));
  EXPECT_EQ(size.bytes, 4096);
  EXPECT_EQ(size.index, 3);
}

TEST_F(ProbeTest, RecordsWithoutAUsableClusterSizeFailWithAMessage) {
  const struct {
    const char* name;
    QByteArray record;
  } cases[] = {
      {"short", QByteArray("\x2c\0\0\0\x08\0\0", 7)},
      {"zero", FreeSpaceRecord(0)},
      {"negative", FreeSpaceRecord(-1)},
      {"overflow", FreeSpaceRecord(1 << 22)},
      {"row7", FreeSpaceRecord(128)},
  };
  for (const auto& c : cases) {
    const QString description = ErrorOf(Helper(drive_.AddRecordHelper(c.name, c.record)));
    EXPECT_TRUE(description.contains(QStringLiteral("keine gültige Clustergröße")))
        << c.name << ": " << description.toStdString();
    EXPECT_FALSE(ResultExists()) << c.name;
  }
}

TEST_F(ProbeTest, HelperThatEndsWithoutAnswerIsReportedWithoutWaitingForTheLimit) {
  const ProbeSettings settings = Helper(drive_.AddHelper("silent.sh", "exit 0"));
  const auto started = std::chrono::steady_clock::now();

  const QString description = ErrorOf(settings);

  EXPECT_TRUE(description.contains(QStringLiteral("ohne ein Ergebnis zu liefern")))
      << description.toStdString();
  EXPECT_LT(std::chrono::steady_clock::now() - started, settings.timeout / 2);
}

TEST_F(ProbeTest, HelperThatNeverAnswersTimesOut) {
  ProbeSettings settings = Helper(drive_.AddHelper("sleepy.sh", "exec sleep 3 >/dev/null 2>&1"));
  settings.timeout = std::chrono::milliseconds(200);
  const auto started = std::chrono::steady_clock::now();

  const QString description = ErrorOf(settings);

  EXPECT_TRUE(description.contains(QStringLiteral("nicht rechtzeitig geantwortet")))
      << description.toStdString();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_GT(view_.ProcessEventsCount(), 0);
}

TEST_F(ProbeTest, MissingHelperCannotBeStarted) {
  const QString description = ErrorOf(Helper(QStringLiteral("T:\\no-such-helper")));
  EXPECT_TRUE(description.contains(QStringLiteral("konnte nicht gestartet werden")))
      << description.toStdString();
}

TEST_F(ProbeTest, ClosingTheWindowEndsTheWait) {
  const QString helper = drive_.AddHelper("sleepy.sh", "exec sleep 3 >/dev/null 2>&1");
  view_.SetEventsHook([](int) { return false; });
  EXPECT_THROW(analysis::ProbeClusterSize(QStringLiteral("C:"), view_, Helper(helper)),
               analysis::RunCancelled);
}

TEST_F(ProbeTest, RealHelperReportsTheDrivesClusterSize) {
  const QString helper = QZSAMMLUNG2DIVFU::AppPath() + QLatin1StringView(analysis::kHelperName);
  if (!QFileInfo::exists(QString::fromStdString(
          platform::DriveMap::FromEnvironment().ToHostPath(helper)))) {
    GTEST_SKIP() << "the helper program has not been built";
  }
  ProbeSettings settings;
  settings.timeout = std::chrono::milliseconds(10000);
  const analysis::ClusterSize size = analysis::ProbeClusterSize(QStringLiteral("C:"), view_,
                                                                settings);
  EXPECT_EQ(size.bytes, 512 << size.index);
  EXPECT_GE(size.index, 0);
  EXPECT_LE(size.index, 6);
  EXPECT_FALSE(ResultExists());
}

}  // namespace
