/*
 * Drives whole analysis runs through the RunAnalysisTest fixture and checks what the window shows.
 * Each test puts files on drive C, may set the helper whose record gives the cluster size or
 * inject Faults into the file system, then calls Run(). RecordingView keeps every call the session
 * makes on the view, and messages_ and icons_ collect the message boxes. Results are checked
 * through the German captions, report and status texts, and through the session's last slack
 * values, which ShowRating turns into the text of common::RatingText or common::NothingToRateText.
 */
#include "analysis/common.h"

#include "EngineFixtures.h"
#include "RunAnalysisFixture.h"
#include "analysis/AAI.h"
#include "analysis/Report.h"
#include "analysis/ScanOptions.h"
#include "forms/AnalysisSession.h"
#include "helper/FreeSpaceRecord.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "support/RecordingView.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using enginetest::DriveTree;
using enginetest::FaultyFileSystem;
using enginetest::Faults;
using enginetest::FreeSpaceRecord;
using enginetest::RunAnalysisTest;
using testsupport::RecordingView;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// At the drive's 4 KB clusters, 1000 and 5000 bytes take one and two clusters: 12288 bytes against
// 6000 net, so 6288 bytes or 51.17 % of slack. The empty file counts as found but allocates
// nothing. At 512 bytes the two take 1024 + 5120, slack 144 of 6144 or 2.3 %; at 32 KB they take
// 65536, 90.8 %.
TEST_F(RunAnalysisTest, WorkedExampleOfThreeFiles) {
  AddOnC("a", QByteArray(1000, 'a'));
  AddOnC("b", QByteArray(5000, 'b'));
  AddOnC("c", QByteArray());

  Run();

  EXPECT_EQ(Captions(), (QStringList{" 2,3 %", " 2,3 %", " 26,8 %", " 51,2 %", " 63,4 %",
                                     " 81,7 %", " 90,8 %"}));
  EXPECT_FLOAT_EQ(view_.RowBar(3), 51.171875F);
  EXPECT_EQ(view_.Report(), QStringLiteral("Auf Laufwerk C: wurden 3 Dateien gefunden\r\n\r\n"
                                           "Die Clustergröße beträgt 4 KB\r\n\r\n"
                                           "Datenmenge netto: 5,859 KB\r\n"
                                           "Tatsächlich belegt: 12 KB\r\n\r\n"
                                           "Verschnitt: 6,141 KB (51,2%)\r\n"));
  EXPECT_EQ(session_.LastSlackPercent(), 51.171875F);
  EXPECT_EQ(session_.LastSlackBytes(), 6288.0F);
  for (int row = 0; row < 7; ++row) EXPECT_EQ(view_.RowHighlighted(row), row == 3) << row;
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
  EXPECT_TRUE(view_.StartEnabled());
  EXPECT_TRUE(view_.RatingEnabled());
  EXPECT_FALSE(view_.TimerEnabled());
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RunAnalysisTest, StepsComeInTheirOrder) {
  AddOnC("only", QByteArray(10, 'x'));
  Run();

  // Keeps only the steps: ProcessEvents and row updates are dropped, and each remaining call is
  // cut at its first carriage return, so a report is compared by its first line.
  QStringList steps;
  for (const QString& call : view_.Calls()) {
    if (call == QStringLiteral("ProcessEvents") || call.startsWith(QStringLiteral("SetRow"))) {
      continue;
    }
    steps.append(call.section(QLatin1Char('\r'), 0, 0));
  }
  // The scan runs while the status timer is on; measuring follows under its own status, and Start
  // and rating come back only after the final status.
  EXPECT_EQ(steps, (QStringList{"SetStartEnabled 0", "SetRatingEnabled 0", "DriveText",
                                "SetStatusTimerEnabled 1", "SetStatusTimerEnabled 0",
                                "SetStatus Speicherbelegung wird analysiert",
                                "SetReport Auf Laufwerk C: wurden 1 Dateien gefunden",
                                "SetStatus Analyse abgeschlossen", "SetStartEnabled 1",
                                "SetRatingEnabled 1"}));
  // The row is marked, red first, before the scan starts.
  const int mark = view_.Calls().indexOf(QStringLiteral("SetRowHighlighted 3 1"));
  EXPECT_GE(mark, 0);
  EXPECT_LT(mark, view_.Calls().indexOf(QStringLiteral("SetStatusTimerEnabled 1")));
}

// One-byte files at 512-byte clusters: the report is refreshed after file 1, after file 257 and
// after the last, so 300 files give three reports, while with 257 the last file is the 257th and
// adds none. Each refresh sets all seven row percents. Every case builds its own drive and view,
// so the counts start from nothing.
TEST_F(RunAnalysisTest, RefreshesAfterTheFirstEvery256thAndTheLastFile) {
  const struct {
    int files;
    QStringList netTotals;
  } cases[] = {{300, {"1 Byte", "257 Byte", "300 Byte"}}, {257, {"1 Byte", "257 Byte"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    DriveTree drive;
    RecordingView view;
    for (int i = 0; i < c.files; ++i) {
      drive.Tree().AddFile("c/f" + std::to_string(i), "x");
    }
    settings_.helperPath = drive.AddRecordHelper("helper", FreeSpaceRecord(1));
    FaultyFileSystem fs(drive.CRoot(), {});

    session_.Run(view, fs, settings_);

    QStringList nets;
    for (const QString& report : view.Reports()) {
      EXPECT_TRUE(report.startsWith(
          QStringLiteral("Auf Laufwerk C: wurden %1 Dateien gefunden").arg(c.files)));
      nets.append(report.section(QStringLiteral("Datenmenge netto: "), 1).section('\r', 0, 0));
    }
    EXPECT_EQ(nets, c.netTotals);
    EXPECT_EQ(view.CallsNamed(QStringLiteral("SetRowPercent")).size(), 7 * c.netTotals.size());
  }
}

// 2^31 bytes is exactly 524288 clusters of 4 KB, while 5 GiB + 100 needs one cluster more, so the
// slack is 4096 - 100 = 3996 bytes; the net of 7 GiB and 100 bytes shows as 7 GB.
TEST_F(RunAnalysisTest, FilesOfTwoGibibytesAndMoreAreMeasuredExactly) {
  drive_.Tree().AddSparseFile("c/two", std::int64_t{1} << 31);
  drive_.Tree().AddSparseFile("c/five", 5 * kGiB + 100);

  Run();

  EXPECT_EQ(session_.LastSlackBytes(), 3996.0F);
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 7 GB\r\n")))
      << view_.Report().toStdString();
  EXPECT_TRUE(messages_.isEmpty());
}

// The link is a third path to the 1000-byte file: the report counts three files, but the net is
// 1000 + 24 = 1024 bytes and the two distinct files take one 4096-byte cluster each, leaving 7168
// bytes of slack.
TEST_F(RunAnalysisTest, HardLinkedFileIsMeasuredOnceButCountedPerPath) {
  AddOnC("original", QByteArray(1000, 'x'));
  drive_.Tree().AddHardLink("c/sub/link", "c/original");
  AddOnC("other", QByteArray(24, 'y'));

  Run();

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 3 Dateien")));
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 1 KB\r\n")))
      << view_.Report().toStdString();
  EXPECT_EQ(session_.LastSlackBytes(), 4096.0F * 2 - 1024);
}

// A file that is listed but gone when it is queried, as when it is deleted
// between the folder's listing and the query, adds nothing, is not among the
// files found and is named.
TEST_F(RunAnalysisTest, FileGoneBeforeItsQueryAddsNothing) {
  AddOnC("stays", QByteArray(100, 'x'));
  AddOnC("goes", QByteArray(5000, 'x'));
  Faults faults;
  faults.vanished = {"goes"};

  Run(faults);

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 1 Dateien")));
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 100 Byte\r\n")));
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen – 1 Eintrag ausgelassen"));
  ASSERT_EQ(messages_.size(), 1);
  // The message names the file's full path on the drive.
  EXPECT_TRUE(messages_[0].contains(QString::fromStdString(drive_.OnC("goes")) +
                                    QStringLiteral(": nicht mehr vorhanden")))
      << messages_[0].toStdString();
}

// Each file is measured as the scan found it: one deleted after its
// folder's listing still counts with the length the scan queried.
TEST_F(RunAnalysisTest, FileDeletedAfterTheScanCountsAsScanned) {
  AddOnC("stays", QByteArray(100, 'x'));
  AddOnC("goes", QByteArray(5000, 'x'));
  // The hook runs at each yield; while the status timer is on, during the scan, it removes the
  // file. The net still holds its 5000 bytes, 5100 in all or 4,98 KB, and the status names nothing
  // left out.
  view_.SetEventsHook([&](int) {
    if (view_.TimerEnabled()) std::filesystem::remove(drive_.OnC("goes"));
    return true;
  });

  Run();

  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 4,98 KB\r\n")))
      << view_.Report().toStdString();
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
}

// A file whose query is refused is in no number of the window: neither the
// bytes nor the files found; the status line counts it as left out.
TEST_F(RunAnalysisTest, UnreadableFileAfterTheScanAddsNothing) {
  AddOnC("fine", QByteArray(100, 'x'));
  AddOnC("locked", QByteArray(5000, 'x'));
  Faults faults;
  faults.refused = {"locked"};

  Run(faults);

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 1 Dateien gefunden")))
      << view_.Report().toStdString();
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 100 Byte\r\n")));
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen – 1 Eintrag ausgelassen"));
  // Rating stays enabled, since the readable file still gives a result.
  EXPECT_TRUE(view_.RatingEnabled());
}

// Empty files allocate nothing at any row, so each caption shows 0,0 %, each bar 0 and the slack 0
// Byte.
TEST_F(RunAnalysisTest, RowsWithNothingAllocatedShowZero) {
  AddOnC("empty1", QByteArray());
  AddOnC("empty2", QByteArray());

  Run();

  EXPECT_EQ(Captions(), QStringList(7, QStringLiteral(" 0,0 %")));
  for (int row = 0; row < 7; ++row) EXPECT_EQ(view_.RowBar(row), 0.0F);
  EXPECT_TRUE(view_.Report().endsWith(QStringLiteral("Verschnitt: 0 Byte (0,0%)\r\n")))
      << view_.Report().toStdString();
  EXPECT_EQ(session_.LastSlackPercent(), 0.0F);
  EXPECT_EQ(session_.LastSlackBytes(), 0.0F);
}

TEST_F(RunAnalysisTest, DriveWithoutFilesShowsItsOwnEmptyResult) {
  drive_.Tree().AddFolder("c/nothing");

  Run();

  // With no file there is no refresh after a first file, so the report is written once, at the
  // end.
  EXPECT_EQ(view_.Reports().size(), 1);
  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 0 Dateien")));
  EXPECT_EQ(Captions(), QStringList(7, QStringLiteral(" 0,0 %")));
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
}

TEST_F(RunAnalysisTest, ProbeFailureOtherThanQzEndsTheRunWithAMessage) {
  // The helper exits with 42 and writes no record, which aborts the run before any row is marked;
  // the 10-second timeout bounds the wait on it.
  settings_.helperPath = drive_.AddHelper("silent.sh", "exit 42");
  settings_.timeout = std::chrono::seconds(10);

  Run();

  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("ohne ein Ergebnis zu liefern")))
      << messages_[0].toStdString();
  EXPECT_TRUE(view_.StartEnabled());
  EXPECT_TRUE(view_.CallsNamed(QStringLiteral("SetRowHighlighted")).isEmpty());
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgebrochen"));
}

TEST_F(RunAnalysisTest, QzFromTheHelperEndsTheProgramBeforeAnythingIsMarked) {
  settings_.helperPath = drive_.AddRecordHelper("qz", QByteArray("QZ"));
  int exitCode = 0;
  // The QZ record ends the program with code 1 after a stop box. The handler throws ProgramEnded
  // so the test gets control back instead of the process ending; neither a row mark nor the timer
  // has been touched by then.
  platform::ScopedProgramEndHandler end([&](int code) {
    exitCode = code;
    // The probe's folder is gone before the program ends.
    EXPECT_FALSE(drive_.ProbeFolderLeft());
    throw platform::ProgramEnded(code);
  });

  EXPECT_THROW(Run(), platform::ProgramEnded);

  EXPECT_EQ(exitCode, 1);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], QStringLiteral("Das Programm konnte das angegeben Laufwerk nicht korrekt "
                                         "analysieren und wird daher jetzt abgebrochen."));
  EXPECT_EQ(icons_[0], platform::MessageIcon::kStop);
  EXPECT_TRUE(view_.CallsNamed(QStringLiteral("SetRowHighlighted")).isEmpty());
  EXPECT_TRUE(view_.CallsNamed(QStringLiteral("SetStatusTimerEnabled")).isEmpty());
}

TEST_F(RunAnalysisTest, ClosingTheWindowEndsTheRunWithoutTouchingTheViewAgain) {
  for (int i = 0; i < 300; ++i) AddOnC("d" + std::to_string(i % 3) + "/f" + std::to_string(i), "x");
  const float before = session_.LastSlackPercent();
  // Close at the probe's wait, at the scan's first yield, at the first refresh.
  for (const char* phase : {"probe", "scan", "measure"}) {
    SCOPED_TRACE(phase);
    RecordingView view;
    const std::string which = phase;
    // Returning false stands for the window closing: at the first yield while the helper runs, at
    // the first yield with the timer on during the scan, and at the first yield once the status
    // shows measuring. After that the view gets no call, Start stays disabled and the last slack
    // percent keeps its earlier value.
    view.SetEventsHook([&](int) {
      const bool measuring = view.Status() == QStringLiteral("Speicherbelegung wird analysiert");
      if (which == "probe") return false;
      if (which == "scan") return !view.TimerEnabled();
      return !measuring;
    });
    if (which == "probe") {
      // A helper that ends at once may be noticed before the first yield;
      // this one is still asleep when the window closes, however busy the
      // machine.
      settings_.helperPath = drive_.AddHelper("slow.sh", "sleep 30");
    } else {
      // The scan and measure phases need a helper that answers, here with 4 KB clusters.
      UseSectors(8);
    }
    FaultyFileSystem fs(drive_.CRoot(), {});

    session_.Run(view, fs, settings_);

    EXPECT_EQ(view.CallsAfterClose(), 0) << view.Calls().join('\n').toStdString();
    EXPECT_FALSE(view.StartEnabled());
    EXPECT_EQ(session_.LastSlackPercent(), before);
  }
  EXPECT_TRUE(messages_.isEmpty());
}

// The first run marks row 3 at 4 KB. The second, with sectors for 32 KB clusters, marks only row 6
// and counts only the files now present: 200 and 300 bytes take one 32768-byte cluster each, so
// 65536 - 500 of slack.
TEST_F(RunAnalysisTest, SecondRunStartsAfreshAndMovesTheMark) {
  AddOnC("one", QByteArray(100, 'x'));
  Run();
  ASSERT_TRUE(view_.RowHighlighted(3));

  std::filesystem::remove(drive_.OnC("one"));
  AddOnC("two", QByteArray(200, 'x'));
  AddOnC("three", QByteArray(300, 'x'));
  UseSectors(64);
  Run();

  for (int row = 0; row < 7; ++row) EXPECT_EQ(view_.RowHighlighted(row), row == 6) << row;
  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 2 Dateien")));
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 500 Byte\r\n")));
  EXPECT_EQ(AAI::FoundFiles().UpperBound(), 2);
  EXPECT_EQ(session_.LastSlackBytes(), 65536.0F - 500);
}

// A drive's own size beyond the rows (exFAT's, up to 32 MB) or between two
// of them is summed beside the rows, which stay as they are with no row
// red; report, last-result values and rating speak of the own size. A
// drive that reports no size completes with no row red and says so.
// Names beginning with a dot are left out with all below them. The report
// says how many, whatever the number of threads, and a drive on which
// nothing but such names was found is not rated: 0 % of nothing is no
// "sehr gute Werte".
TEST_F(RunAnalysisTest, LeftOutDotNamesAreCountedAndNothingCountedIsNotRated) {
  // Four dot names are left out: .bashrc, .profile, .cache, whose two files below count as one
  // name, and .versteckt inside Dokumente. The count is the same with one thread and with four.
  // Rating stays enabled, but with no file counted it gives the nothing-to-rate text.
  AddOnC(".bashrc", QByteArray(3000, 'b'));
  AddOnC(".profile", QByteArray(800, 'p'));
  AddOnC(".cache/fontconfig/a", QByteArray(100, 'x'));
  AddOnC(".cache/fontconfig/b", QByteArray(100, 'x'));
  AddOnC("Dokumente/.versteckt", QByteArray(10, 'h'));
  const QString note = QStringLiteral("\r\n\r\nNicht gezählt: 4 Namen mit Punkt am Anfang\r\n");
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    testsupport::ScopedEnv useThreads(analysis::kThreadsVariable, threads);
    messages_.clear();
    Run();
    ASSERT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
    EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 0 Dateien")));
    EXPECT_TRUE(view_.Report().endsWith(note)) << view_.Report().toStdString();
    EXPECT_TRUE(view_.RatingEnabled());
    session_.ShowRating();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], common::NothingToRateText(4));
    EXPECT_FALSE(messages_[0].contains(QStringLiteral("Werte")));
  }

  // One file beside them is rated as usual, and the note stays.
  AddOnC("Dokumente/brief.txt", QByteArray(1000, 'x'));
  // With one counted file the rating uses the run's last percent and bytes as usual.
  messages_.clear();
  Run();
  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 1 Dateien")));
  EXPECT_TRUE(view_.Report().endsWith(note)) << view_.Report().toStdString();
  session_.ShowRating();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], common::RatingText(session_.LastSlackPercent(), session_.LastSlackBytes()));
}

TEST(RatingTest, NothingToRateSaysSoAndNamesTheDotNamesLeftOut) {
  const QString nothing = QStringLiteral(
      "Auf dem getesteten Laufwerk wurde keine Datei gezählt,\r"
      "daher gibt es nichts zu bewerten.");
  const QString bracket = QStringLiteral("\r(versteckte Dateien und Ordner, mit allem darunter).");
  const std::pair<std::int64_t, QString> cases[] = {
      {0, nothing},
      {1, nothing + QStringLiteral("\r\rNicht gezählt wurden 1 Name mit Punkt am Anfang") +
              bracket},
      {12, nothing + QStringLiteral("\r\rNicht gezählt wurden 12 Namen mit Punkt am Anfang") +
               bracket},
  };
  // The base text stands alone for zero names; one name takes the singular Name and twelve the
  // plural Namen, each followed by the bracket. DotNamesNote gives no text for zero.
  for (const auto& [dotNames, text] : cases) {
    EXPECT_EQ(common::NothingToRateText(dotNames), text) << dotNames;
  }
  EXPECT_EQ(analysis::DotNamesNote(0), QString());
  EXPECT_EQ(analysis::DotNamesNote(1),
            QStringLiteral("\r\nNicht gezählt: 1 Name mit Punkt am Anfang\r\n"));
}

// The four files make 206000 bytes net, 201,172 KB. At 64 KB the non-empty three take 1 + 1 + 4
// clusters, 393216 bytes, slack 187216 or 47.6 %; at 1536 bytes they take 1 + 4 + 131 clusters,
// 208896 bytes, slack 2896 or 1.4 %. In these cases a FreeSpaceRecord count times 512 bytes gives
// the own size. The captions stay the same throughout, since the rows keep their fixed sizes.
TEST_F(RunAnalysisTest, OwnSizesThatAreNoRowAndUnknownSizes) {
  AddOnC("a", QByteArray(1000, 'a'));
  AddOnC("b", QByteArray(5000, 'b'));
  AddOnC("c", QByteArray());
  AddOnC("d", QByteArray(200000, 'd'));
  const QString head = QStringLiteral("Auf Laufwerk C: wurden 4 Dateien gefunden\r\n\r\n");
  const struct {
    const char* name;
    QByteArray record;
    // Own size's caption, allocated and slack texts, slack in bytes and
    // the allocated bytes; empty for a drive that reports no size.
    const char* size;
    const char* allocated;
    const char* slack;
    double slackBytes, allocatedBytes;
  } cases[] = {
      {"64k", FreeSpaceRecord(128), "64 KB", "384 KB", "182,828 KB (47,6%)", 187216, 393216},
      {"128k", FreeSpaceRecord(256), "128 KB", "512 KB", "310,828 KB (60,7%)", 318288, 524288},
      {"4m", FreeSpaceRecord(8192), "4 MB", "12 MB", "11,804 MB (98,4%)", 12376912, 12582912},
      {"1536", FreeSpaceRecord(3), "1,5 KB", "204 KB", "2,828 KB (1,4%)", 2896, 208896},
      {"unknown", helper::BuildFreeSpaceRecord(platform::VolumeInfo{}), "", "", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.helperPath = drive_.AddRecordHelper(c.name, c.record);
    messages_.clear();
    Run();

    ASSERT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
    EXPECT_EQ(Captions(), (QStringList{" 0,2 %", " 0,4 %", " 1,4 %", " 3,3 %", " 6,9 %",
                                       " 16,2 %", " 30,1 %"}));
    for (int row = 0; row < 7; ++row) EXPECT_FALSE(view_.RowHighlighted(row)) << row;
    EXPECT_TRUE(view_.StartEnabled());
    EXPECT_TRUE(view_.RatingEnabled());
    session_.ShowRating();
    ASSERT_EQ(messages_.size(), 1);
    // An empty size text marks a drive with no cluster size: the report stops after the net
    // amount, the rating says it cannot judge, and both last values are zero.
    if (c.size[0] == '\0') {
      EXPECT_EQ(view_.Report(),
                head + QStringLiteral("Die Clustergröße des Laufwerks ist unbekannt, daher "
                                      "lassen sich Belegung und Verschnitt nicht angeben.\r\n\r\n"
                                      "Datenmenge netto: 201,172 KB\r\n"));
      EXPECT_EQ(messages_[0], QStringLiteral("Die Clustergröße des getesteten Laufwerks ist "
                                             "unbekannt;\rohne sie lässt sich der Verschnitt "
                                             "nicht bewerten."));
      EXPECT_EQ(session_.LastSlackPercent(), 0.0F);
      EXPECT_EQ(session_.LastSlackBytes(), 0.0F);
      continue;
    }
    EXPECT_EQ(view_.Report(),
              head + QStringLiteral("Die Clustergröße beträgt ") + QString::fromUtf8(c.size) +
                  QStringLiteral("\r\n\r\nDatenmenge netto: 201,172 KB\r\n"
                                 "Tatsächlich belegt: ") +
                  QString::fromUtf8(c.allocated) + QStringLiteral("\r\n\r\nVerschnitt: ") +
                  QString::fromUtf8(c.slack) + QStringLiteral("\r\n"));
    // The expected percent is slack over allocated, cast to float: 187216 / 393216 gives 47.6 %.
    const auto percent = static_cast<float>(c.slackBytes / c.allocatedBytes * 100.0);
    EXPECT_FLOAT_EQ(session_.LastSlackPercent(), percent);
    EXPECT_EQ(session_.LastSlackBytes(), static_cast<float>(c.slackBytes));
    EXPECT_EQ(messages_[0], common::RatingText(percent, static_cast<float>(c.slackBytes)));
  }

  // A drive with a size of the rows marks its row again and is rated.
  UseSectors(8);
  Run();
  for (int row = 0; row < 7; ++row) EXPECT_EQ(view_.RowHighlighted(row), row == 3) << row;
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Die Clustergröße beträgt 4 KB\r\n")));
  messages_.clear();
  session_.ShowRating();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("Die Daten auf dem getesteten Laufwerk")));
}

// The three-file run's values, 51.171875 % and 6288 bytes, shown as 6,141 KB; the text breaks
// lines with carriage returns only, never a line feed.
TEST(RatingTest, WorkedExampleAfterTheThreeFileRun) {
  EXPECT_EQ(common::RatingText(51.171875F, 6288.0F),
            QStringLiteral("Die Daten auf dem getesteten Laufwerk weisen einen Verschnitt\r"
                           "von rund  51,2 % auf. Das sind 6,141 KB.\r\r"
                           "Das sind extrem schlechte Werte, eine Repartitionierung\r"
                           "sollte sofort in Angriff genommen werden!"));
  EXPECT_FALSE(common::RatingText(51.171875F, 6288.0F).contains(QLatin1Char('\n')));
}

TEST(RatingTest, EveryValueGetsExactlyOneVerdict) {
  const QString band1 = QStringLiteral("Das sind sehr gute Werte, eine Repartitionierung\r"
                                       "ist unter diesen Umständen nicht nötig.");
  const QString band2 = QStringLiteral("Das sind relativ gute Werte, eine Repartitionierung\r"
                                       "ist unter diesen Umständen nicht unbedingt\r"
                                       "erforderlich.");
  const QString band3 = QStringLiteral("Das sind keine guten Werte, eine Repartitionierung\r"
                                       "ist unter diesen Umständen dringend zu empfehlen.");
  const QString band4 = QStringLiteral("Das sind extrem schlechte Werte, eine Repartitionierung\r"
                                       "sollte sofort in Angriff genommen werden!");
  // Values in the gaps between two bands go to the band above.
  const std::pair<float, QString> cases[] = {
      {0.0F, band1},  {7.0F, band1},  {7.5F, band2},  {8.0F, band2},  {25.0F, band2},
      {25.01F, band3}, {26.0F, band3}, {40.0F, band3}, {40.99F, band4}, {41.0F, band4},
      {100.0F, band4}};
  // The tested edges: 7 is still the first band and 7.5 the second, 25 still the second and 25.01
  // the third, 40 still the third and 40.99 the fourth.
  for (const auto& [percent, verdict] : cases) {
    EXPECT_TRUE(common::RatingText(percent, 0.0F).endsWith(QStringLiteral(".\r\r") + verdict))
        << percent;
  }
  // Zero percent reads as 0,0 % and zero bytes as 0 Byte.
  EXPECT_TRUE(common::RatingText(0.0F, 0.0F).contains(
      QStringLiteral("von rund  0,0 % auf. Das sind 0 Byte.\r\r")));
}

// Bewertung rates the last completed run of its own session, whatever
// ran before it in the process, and an aborted run after it changes nothing.
TEST_F(RunAnalysisTest, RatingShowsTheLastCompletedRunInAnInformationBox) {
  AddOnC("a", QByteArray(1000, 'a'));
  AddOnC("b", QByteArray(5000, 'b'));
  AddOnC("c", QByteArray());
  // The three-file run completes with 51.171875 % and 6288 bytes. The second pass first makes a
  // run under the unlistable fault, which aborts, and the rating still shows the completed run's
  // values with the information icon.
  Run();
  Faults unlistable;
  unlistable.unlistable = {""};
  for (const bool aborted : {false, true}) {
    SCOPED_TRACE(aborted ? "after an aborted run" : "after the run");
    if (aborted) Run(unlistable);
    messages_.clear();
    icons_.clear();

    session_.ShowRating();

    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], common::RatingText(51.171875F, 6288.0F));
    EXPECT_EQ(icons_[0], platform::MessageIcon::kInformation);
  }
}

}  // namespace
