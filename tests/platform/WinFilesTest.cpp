/*
 * Tests the Windows-style file calls in platform (Dir, GetAttr, FileLen, Kill and ReadBinary)
 * against a real temporary tree that the fixture maps to drive C through
 * platform::kDriveMapVariable. Cases cover wildcard and attribute-mask matching, attributes and
 * lengths of files, folders and links, deletion rules, host names that cannot be written as
 * Windows names, and reading binary files byte for byte. Failures are checked through the error
 * number that ErrorOf reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/WinFiles.h"
#include "support/ErrorOf.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

namespace {

using testsupport::ErrorOf;

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempTree;

class WinFilesTest : public testing::Test {
 protected:
  // tree_ is declared before env_, so it is built first and its root exists when the drive map is
  // set.
  WinFilesTest() : env_(platform::kDriveMapVariable, QByteArray("C=") + tree_.Root().c_str()) {}
  // The temporary folder's own clean-up goes through text paths and cannot
  // name files whose names are not UTF-8.
  ~WinFilesTest() override {
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing out of the destructor. This
    // runs before the members' own destructors.
    fs::remove_all(tree_.Root(), ignored);
  }

  TempTree tree_;
  ScopedEnv env_;
};

TEST_F(WinFilesTest, DirMatchesPatternsAndMasks) {
  tree_.AddFile("data.tmp");
  tree_.AddFile("Upper.TXT");
  tree_.AddFile(".hidden.tmp");
  tree_.AddFolder("sub.tmp");
  tree_.AddFile("only/.h.tmp");
  tree_.AddFolder("only/dir.tmp");
  tree_.AddFolder("only/.hdir.tmp");
  tree_.AddSymlink("only/link.lnk", "dir.tmp");
  tree_.AddFile("chars/[x].dat");
  tree_.AddFile("chars/\xC3\x9C" "ber.dat");

  struct Case {
    const char* pattern;
    std::uint32_t mask;
    const char* expected;
  };
  // The mask decides which names are listed: 0 shows plain files only, 2 adds dot-names, 16 adds
  // folders, and a dot-named folder needs 18. Matching ignores case, an empty name after the last
  // backslash matches like "*", and a symlink to a folder is listed as a plain file.
  const Case cases[] = {
      {"C:\\*.tmp", 0, "data.tmp"},
      {"c:\\D?TA.*", 0, "data.tmp"},
      {"C:\\*.txt", 0, "Upper.TXT"},
      {"C:\\Upper.TXT", 0, "Upper.TXT"},
      {"C:\\data.tmp", 0, "data.tmp"},
      {"C:\\.hidden.tmp", 0, ""},
      {"C:\\.hidden.tmp", 2, ".hidden.tmp"},
      {"C:\\sub.tmp", 0, ""},
      {"C:\\sub.tmp", 16, "sub.tmp"},
      {"C:\\missing.tmp", 55, ""},
      {"C:\\nofolder\\*.tmp", 55, ""},
      {"C:\\nofolder\\x.tmp", 55, ""},
      {"C:\\only\\*.tmp", 0, ""},
      {"C:\\only\\*.tmp", 2, ".h.tmp"},
      {"C:\\only\\*.tmp", 16, "dir.tmp"},
      {"C:\\only\\.hdir.*", 16, ""},
      {"C:\\only\\.hdir.*", 18, ".hdir.tmp"},
      {"C:\\only\\*.lnk", 0, "link.lnk"},
      {"C:\\only\\*", 0, "link.lnk"},
      {"C:\\only\\*.*", 0, "link.lnk"},
      {"C:\\only\\", 0, "link.lnk"},
      {"C:\\only\\l*k*", 0, "link.lnk"},
      {"C:\\only\\l?nk", 0, ""},
      // '[' is an ordinary character; '?' is one character, not one byte.
      {"C:\\chars\\[x]*", 0, "[x].dat"},
      {"C:\\chars\\[*", 0, "[x].dat"},
      {"C:\\chars\\?BER.*", 0, "\xC3\x9C" "ber.dat"},
      {"C:\\chars\\\xC3\xBC*", 0, "\xC3\x9C" "ber.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Dir(c.pattern, c.mask), QString(c.expected)) << c.pattern << " " << c.mask;
  }
  // A path without a drive gives 52, and an unmapped drive letter gives 68.
  EXPECT_EQ(ErrorOf([] { platform::Dir("relative\\*.tmp", 0); }), 52);
  EXPECT_EQ(ErrorOf([] { platform::Dir("Q:\\*.tmp", 0); }), 68);
}

TEST_F(WinFilesTest, AttributesLengthsAndDeletion) {
  tree_.AddFile("file.txt", "hello");
  tree_.AddFile(".dot", "");
  tree_.AddFolder("folder");
  tree_.AddSparseFile("huge.bin", std::int64_t{3} << 30);
  tree_.AddSymlink("link", "folder");
  tree_.AddSymlink("loop", "loop");

  EXPECT_EQ(platform::GetAttr("C:\\file.txt"), 32u);
  EXPECT_EQ(platform::GetAttr("C:\\.dot"), 34u);
  EXPECT_EQ(platform::GetAttr("C:\\folder"), 16u);
  EXPECT_EQ(platform::GetAttr("C:\\folder\\"), 16u);
  // Links are not followed: a link to a folder and a self-looping link both read as plain files,
  // 32, with no error.
  EXPECT_EQ(platform::GetAttr("C:\\link"), 32u);
  EXPECT_EQ(platform::GetAttr("C:\\loop"), 32u);
  EXPECT_EQ(platform::FileLen("C:\\file.txt"), 5);
  EXPECT_EQ(platform::FileLen("C:\\huge.bin"), std::int64_t{3} << 30);
  // The link's length is that of its target text "folder", 6 bytes, not the size of the folder it
  // points at.
  EXPECT_EQ(platform::FileLen("C:\\link"), 6);
  EXPECT_EQ(ErrorOf([] { platform::GetAttr("C:\\missing"); }), 53);
  EXPECT_EQ(ErrorOf([] { platform::FileLen("C:\\missing"); }), 53);

  // Kill refuses a folder with 75 and a wildcard pattern with 52, and leaves both in place.
  EXPECT_EQ(ErrorOf([] { platform::Kill("C:\\folder"); }), 75);
  EXPECT_TRUE(fs::is_directory(tree_.Path("folder")));
  EXPECT_EQ(ErrorOf([] { platform::Kill("C:\\*.txt"); }), 52);
  EXPECT_TRUE(fs::exists(tree_.Path("file.txt")));
  // Killing the link removes the link only; the folder it points at stays.
  platform::Kill("C:\\link");
  EXPECT_FALSE(fs::is_symlink(tree_.Path("link")));
  EXPECT_TRUE(fs::is_directory(tree_.Path("folder")));
  platform::Kill("c:\\file.txt");
  EXPECT_FALSE(fs::exists(tree_.Path("file.txt")));
  EXPECT_EQ(ErrorOf([] { platform::Kill("C:\\file.txt"); }), 53);
}

TEST_F(WinFilesTest, HostNamesWindowsCannotHoldAreListedMeasuredAndDeleted) {
  const std::string backslash = "back\\slash.dat";
  const std::string invalid = "\xFF\xFE.dat";
  const std::string realEscape = "real\xEF\x81\x9C.dat";
  tree_.AddFile(backslash, "12345");
  tree_.AddFile(invalid, "123");
  tree_.AddFile(realEscape, "1");

  // Each host name, once mapped, must list, read its attributes and measure its length under that
  // mapped name.
  for (const auto& [host, length] : {std::pair{backslash, 5}, {invalid, 3}, {realEscape, 1}}) {
    const QString win = platform::HostNameToWin(host);
    EXPECT_EQ(platform::Dir("C:\\" + win, 0), win) << host;
    EXPECT_EQ(platform::GetAttr("C:\\" + win), 32u) << host;
    EXPECT_EQ(platform::FileLen("C:\\" + win), length) << host;
  }
  EXPECT_EQ(platform::Dir("C:\\back*", 0), platform::HostNameToWin(backslash));
  EXPECT_EQ(platform::Dir("C:\\real*", 0), platform::HostNameToWin(realEscape));

  // Deleting the mapped backslash name must not touch the other two files, so the mapping keeps
  // all three distinct.
  platform::Kill("C:\\" + platform::HostNameToWin(backslash));
  EXPECT_FALSE(fs::exists(tree_.Path(backslash)));
  EXPECT_TRUE(fs::exists(tree_.Path(realEscape)));
  EXPECT_TRUE(fs::exists(tree_.Path(invalid)));
}

TEST_F(WinFilesTest, ReadBinaryKeepsEveryByte) {
  QByteArray all;
  // Every byte value from 0 to 255 appears once, so any byte that is dropped or changed would
  // show.
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  tree_.AddFile("all.bin", all);
  tree_.AddFile("ff.bin", QByteArray(4, '\xFF'));
  tree_.AddFile("empty.bin");
  tree_.AddFolder("folder");

  EXPECT_EQ(platform::ReadBinary("C:\\all.bin"), all);
  EXPECT_EQ(platform::ReadBinary("C:\\ff.bin"), QByteArray(4, '\xFF'));
  EXPECT_TRUE(platform::ReadBinary("C:\\empty.bin").isEmpty());
  EXPECT_EQ(ErrorOf([] { platform::ReadBinary("C:\\missing.bin"); }), 53);
  // A folder cannot be read: it gives 75, the same number Kill gives for a folder.
  EXPECT_EQ(ErrorOf([] { platform::ReadBinary("C:\\folder"); }), 75);
}

}  // namespace
