#include "RunAnalysisFixture.h"

#include "analysis/common.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

// Runs on drives that refuse, change or stretch what the scan meets.
namespace {

using enginetest::DescriptorsInto;
using enginetest::FaultyFileSystem;
using enginetest::Faults;
using enginetest::RunAnalysisTest;
using testsupport::RecordingView;

TEST_F(RunAnalysisTest, UnreadableRootEndsTheRunAndRestoresTheMarks) {
  AddOnC("a.txt", QByteArray(10, 'x'));
  Faults faults;
  faults.unlistable = {""};

  Run(faults);

  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("Die Analyse wurde abgebrochen.")));
  EXPECT_TRUE(messages_[0].contains(QString::fromStdString(drive_.CRoot()) +
                                    QStringLiteral(" (Zugriff verweigert)")))
      << messages_[0].toStdString();
  EXPECT_EQ(icons_[0], platform::MessageIcon::kInformation);
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgebrochen"));
  EXPECT_TRUE(view_.StartEnabled());
  // No run of this session has completed: there is nothing to rate.
  EXPECT_FALSE(view_.RatingEnabled());
  EXPECT_FALSE(view_.TimerEnabled());

  // After a completed run, an aborted one leaves Bewertung usable for it,
  // and the mark on the row whose values the rows still show.
  FaultyFileSystem fine(drive_.CRoot(), {});
  session_.Run(view_, fine, settings_);
  ASSERT_TRUE(view_.RatingEnabled());
  ASSERT_TRUE(view_.RowHighlighted(3));
  UseSectors(64);
  Run(faults);
  EXPECT_TRUE(view_.RatingEnabled());
  for (int row = 0; row < 7; ++row) EXPECT_EQ(view_.RowHighlighted(row), row == 3) << row;
  EXPECT_EQ(messages_.size(), 2);
}

// A folder two levels down that refuses its listing: the run completes with
// the numbers of the tree without it and says what it left out.
TEST_F(RunAnalysisTest, UnreadableFolderIsLeftOutAndTheRunCompletes) {
  AddOnC("top.txt", QByteArray(1000, 'x'));
  AddOnC("a/b/inside.txt", QByteArray(100, 'x'));
  AddOnC("a/b/locked/secret.txt", QByteArray(5000, 'x'));
  AddOnC("a/b/locked/deeper/more.txt", QByteArray(7000, 'x'));
  const bool unprivileged = ::geteuid() != 0;
  Faults faults;
  if (unprivileged) {
    std::filesystem::permissions(drive_.OnC("a/b/locked"), std::filesystem::perms::none);
  } else {
    faults.unlistable = {"locked"};
  }

  Run(faults);
  if (unprivileged) {
    std::filesystem::permissions(drive_.OnC("a/b/locked"), std::filesystem::perms::owner_all);
  }

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 2 Dateien")));
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 1,074 KB\r\n")))
      << view_.Report().toStdString();
  EXPECT_EQ(session_.LastSlackBytes(), 2.0F * 4096 - 1100);
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen – 1 Ordner nicht lesbar"));
  EXPECT_TRUE(view_.RatingEnabled());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(icons_[0], platform::MessageIcon::kInformation);
  EXPECT_TRUE(messages_[0].contains(QString::fromStdString(drive_.OnC("a/b/locked")) +
                                    QStringLiteral(": Zugriff verweigert")))
      << messages_[0].toStdString();
}

TEST_F(RunAnalysisTest, TotalsPastTwoToTheSixtyFourDoNotWrap) {
  Faults faults;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "huge" + std::to_string(i);
    AddOnC(name, QByteArray());
    faults.lengths[name] = std::int64_t{1} << 62;
  }
  AddOnC("small", QByteArray(100, 'x'));

  Run(faults);

  // 5 * 2^62 bytes are 20971520 TB; a 64-bit sum would show 2^62.
  EXPECT_TRUE(view_.Report().contains(QStringLiteral("Datenmenge netto: 20971520 TB\r\n")))
      << view_.Report().toStdString();
  EXPECT_EQ(session_.LastSlackBytes(), 4096.0F - 100);
}

TEST_F(RunAnalysisTest, TreeDeeperThanPathMaxIsMeasuredExactly) {
  drive_.Tree().AddDeepChain("c/deep", 2500, "ddd", 1000);

  Run();

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 2500 Dateien")));
  EXPECT_EQ(session_.LastSlackBytes(), 2500.0F * (4096 - 1000));
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(RunAnalysisTest, NoDescriptorOfTheDriveStaysOpenAfterARun) {
  AddOnC("a/b/c/file.txt", QByteArray(10, 'x'));
  AddOnC("a/other.txt", QByteArray(10, 'x'));
  platform::PosixFileSystem posix;
  // Completed, left out, ended by the closed window at the first refresh.
  session_.Run(view_, posix, settings_);
  EXPECT_EQ(DescriptorsInto(drive_.CRoot()), 0);
  FaultyFileSystem faulty(drive_.CRoot(), {.unlistable = {"c"}});
  session_.Run(view_, faulty, settings_);
  EXPECT_EQ(DescriptorsInto(drive_.CRoot()), 0);
  RecordingView closing;
  closing.SetEventsHook([&](int) {
    return closing.Status() != QStringLiteral("Speicherbelegung wird analysiert");
  });
  session_.Run(closing, posix, settings_);
  EXPECT_EQ(DescriptorsInto(drive_.CRoot()), 0);
}

TEST_F(RunAnalysisTest, BindMountInsideTheDriveIsNotEntered) {
  AddOnC("data/file.txt", QByteArray(1000, 'x'));
  drive_.Tree().AddFolder("c/mirror");
  if (::mount(drive_.OnC("data").c_str(), drive_.OnC("mirror").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  platform::PosixFileSystem posix;
  session_.Run(view_, posix, settings_);
  ::umount2(drive_.OnC("mirror").c_str(), MNT_DETACH);

  EXPECT_TRUE(view_.Report().startsWith(QStringLiteral("Auf Laufwerk C: wurden 1 Dateien")))
      << view_.Report().toStdString();
  EXPECT_EQ(view_.Status(), QStringLiteral("Analyse abgeschlossen"));
}

}  // namespace
