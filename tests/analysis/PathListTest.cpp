#include "analysis/PathList.h"

#include "platform/Drives.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analysis::PathList;

TEST(PathListTest, EmptyListHasOnlyTheEmptyElementZero) {
  PathList list;
  EXPECT_EQ(list.UpperBound(), 0);
  EXPECT_EQ(list.At(0), QString());
  for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{1}}) {
    try {
      list.At(bad);
      ADD_FAILURE() << "At(" << bad << ") should fail";
    } catch (const platform::RuntimeError& error) {
      EXPECT_EQ(error.Number(), 9);
    }
  }
  PathList::Cursor cursor(list);
  EXPECT_FALSE(cursor.Next());
}

TEST(PathListTest, EntriesGiveFullWindowsPathsInAppendOrder) {
  PathList list;
  const auto root = list.AddRoot("/home/me", QStringLiteral("C:\\"));
  const auto sub = list.AddFolder(root, "B");
  const auto deeper = list.AddFolder(sub, "C");
  list.Append(root, "ONE.TXT");
  list.Append(root, "TWO.TXT");
  list.Append(sub, "B1.TXT");
  list.Append(deeper, "C1.TXT");
  list.Append(root, "LATE.TXT");

  ASSERT_EQ(list.UpperBound(), 5);
  EXPECT_EQ(list.At(0), QString());
  EXPECT_EQ(list.At(1), QStringLiteral("C:\\ONE.TXT"));
  EXPECT_EQ(list.At(2), QStringLiteral("C:\\TWO.TXT"));
  EXPECT_EQ(list.At(3), QStringLiteral("C:\\B\\B1.TXT"));
  EXPECT_EQ(list.At(4), QStringLiteral("C:\\B\\C\\C1.TXT"));
  EXPECT_EQ(list.At(5), QStringLiteral("C:\\LATE.TXT"));
  EXPECT_EQ(list.FolderWinPath(root), QStringLiteral("C:\\"));
  EXPECT_EQ(list.FolderWinPath(deeper), QStringLiteral("C:\\B\\C"));
  EXPECT_EQ(list.FolderHostPath(deeper), "/home/me/B/C");
}

TEST(PathListTest, CursorWalksEveryEntryWithItsFolderHostPath) {
  PathList list;
  const auto root = list.AddRoot("/", QStringLiteral("D:\\"));
  const auto etc = list.AddFolder(root, "etc");
  list.Append(root, "a");
  list.Append(etc, "b");
  list.Append(etc, "c");
  list.Append(root, "d");
  // A second tree appended to the same list, as a scan without reset does.
  const auto other = list.AddRoot("/srv/x", QStringLiteral("E:\\x\\"));
  list.Append(other, "e");

  std::vector<std::string> seen;
  PathList::Cursor cursor(list);
  while (cursor.Next()) {
    seen.push_back(std::to_string(cursor.Index()) + " " + cursor.FolderHostPath() + " " +
                   std::string(cursor.HostName()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 / a", "2 /etc b", "3 /etc c", "4 / d",
                                            "5 /srv/x e"}));
  EXPECT_EQ(list.At(5), QStringLiteral("E:\\x\\e"));
}

TEST(PathListTest, HostNamesAreMappedOnlyInTheWindowsText) {
  PathList list;
  const auto root = list.AddRoot("/data", QStringLiteral("C:\\"));
  const std::string odd = "back\\slash \xff";
  const auto folder = list.AddFolder(root, odd);
  list.Append(folder, odd);

  const QString mapped = platform::HostNameToWin(odd);
  EXPECT_EQ(list.At(1), QStringLiteral("C:\\") + mapped + QStringLiteral("\\") + mapped);
  PathList::Cursor cursor(list);
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.HostName(), odd);
  EXPECT_EQ(cursor.FolderHostPath(), "/data/" + odd);
}

TEST(PathListTest, ManyAndLongNamesSurviveAcrossStorageChunks) {
  PathList list;
  const auto root = list.AddRoot("/r", QStringLiteral("C:\\"));
  auto nameOf = [](int i) {
    // Lengths from 0 to 299 bytes, across the short and the long prefix.
    return std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)) +
           std::to_string(i);
  };
  constexpr int kCount = 20000;  // about 3 MB of names: several chunks
  for (int i = 0; i < kCount; ++i) list.Append(root, nameOf(i));

  ASSERT_EQ(list.UpperBound(), kCount);
  PathList::Cursor cursor(list);
  int i = 0;
  while (cursor.Next()) {
    ASSERT_EQ(cursor.HostName(), nameOf(i)) << "entry " << i + 1;
    ++i;
  }
  EXPECT_EQ(i, kCount);
  EXPECT_EQ(list.At(kCount), QStringLiteral("C:\\") + QString::fromStdString(nameOf(kCount - 1)));
}

TEST(PathListTest, NamesBeyondTheLimitAreRefused) {
  PathList list;
  const auto root = list.AddRoot("/r", QStringLiteral("C:\\"));
  list.Append(root, std::string(65535, 'x'));
  EXPECT_EQ(list.At(1).size(), 3 + 65535);
  try {
    list.Append(root, std::string(65536, 'x'));
    ADD_FAILURE() << "a 64 KiB name should be refused";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.Number(), platform::kBadFileName);
  }
  EXPECT_EQ(list.UpperBound(), 1);
}

TEST(PathListTest, ResetStartsAfresh) {
  PathList list;
  const auto root = list.AddRoot("/r", QStringLiteral("C:\\"));
  list.Append(root, "x");
  list.Reset();
  EXPECT_EQ(list.UpperBound(), 0);
  EXPECT_EQ(list.At(0), QString());

  const auto again = list.AddRoot("/s", QStringLiteral("D:\\"));
  list.Append(again, "y");
  EXPECT_EQ(list.At(1), QStringLiteral("D:\\y"));
}

}  // namespace
