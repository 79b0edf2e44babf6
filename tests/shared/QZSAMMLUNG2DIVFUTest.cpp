/*
 * Tests the QZSAMMLUNG2DIVFU helpers: size formatting with its unit steps, three-decimal rounding
 * and locale separator; path helpers resolved through a drive map placed in the environment;
 * little-endian reading of four bytes; hex padding; logarithms with their error codes; and the
 * version and flag-choice texts. Tests that depend on the regional settings check
 * EnglishSettingsRun first. Raised errors are caught through ErrorOf and compared with platform
 * codes.
 */
#include "shared/QZSAMMLUNG2DIVFU.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/RegionalSettings.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <utility>

namespace {

using namespace QZSAMMLUNG2DIVFU;
using testsupport::ErrorOf;
using testsupport::EnglishSettingsRun;
using testsupport::ScopedEnv;
using testsupport::TempTree;

struct SizeCase {
  double bytes;
  const char* expected;
};

TEST(FormatSize, WorkedTableUnderGermanSettings) {
  // An English run fails this test rather than skipping it, since the table uses German commas.
  ASSERT_FALSE(EnglishSettingsRun());
  // Worked values: 1025 / 1024 = 1.00098 becomes 1,001, and 123456789 / 2^20 = 117.7376 becomes
  // 117,738. 2^30 - 1 stays in MB and rounds up to 1024.
  const SizeCase cases[] = {
      {0, "0 Byte"},
      {512, "512 Byte"},
      {1023, "1023 Byte"},
      {1023.5, "1023,5 Byte"},
      {1024, "1 KB"},
      {1025, "1,001 KB"},
      {1536, "1,5 KB"},
      {32768, "32 KB"},
      {std::pow(2.0, 20) - 1, "1023,999 KB"},
      {std::pow(2.0, 20), "1 MB"},
      {123456789, "117,738 MB"},
      {std::pow(2.0, 30) - 1, "1024 MB"},
      {std::pow(2.0, 30), "1 GB"},
      {1e12, "931,323 GB"},
      {std::pow(2.0, 40), "1 TB"},
      {std::pow(2.0, 50), "1024 TB"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
  }
}

TEST(FormatSize, ThresholdsRoundingAndOddCounts) {
  // 1088 / 1024 = 1.0625 and 1000000 / 1024 = 976.5625 are exact halves at the fourth decimal.
  // 1023.9999 rounds to 1024 but stays in bytes.
  const SizeCase cases[] = {
      // One byte below each threshold stays in the smaller unit.
      {std::pow(2.0, 40) - 1, "1024 GB"},
      {1023.9999, "1024 Byte"},
      // Whole quotients lose the separator, four digits are not grouped.
      {2048, "2 KB"},
      {4096.0 * 1024 * 1024, "4 GB"},
      {std::pow(2.0, 60), "1048576 TB"},
      // Exact halves at the fourth decimal round up.
      {1088, "1,063 KB"},
      {1000000, "976,563 KB"},
      // Below 1024 everything is "Byte", fractions and negatives included.
      {0.25, "0,25 Byte"},
      {-512, "-512 Byte"},
      {-4096, "-4096 Byte"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
  }
}

TEST(EnglishSettings, FormatSizeDropsThePointOfWholeNumbers) {
  if (!EnglishSettingsRun()) GTEST_SKIP() << "runs under LANG=en_US.UTF-8";
  const SizeCase cases[] = {
      {1024, "1 KB"}, {1536, "1.5 KB"}, {512, "512 Byte"}, {1023.5, "1023.5 Byte"}, {123456789, "117.738 MB"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
  }
}

// Only the last character is checked: "C:/" gains a backslash, an empty text becomes a lone
// backslash, and a doubled backslash is left alone.
TEST(AddBackslash, AppendsOnlyWhenTheLastCharacterIsNoBackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "\\"},
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:\\Programme\\Werkzeug", "C:\\Programme\\Werkzeug\\"},
      {"C:\\a\\\\", "C:\\a\\\\"},
      {"C:/", "C:/\\"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(AddBackslash(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
  }
}

TEST(AppPath, IsTheProgramFolderAsAWindowsPath) {
  const QFileInfo folder(QCoreApplication::applicationDirPath());
  const std::string host = folder.absoluteFilePath().toStdString();
  const std::string parent = folder.absolutePath().toStdString();

  {
    ScopedEnv drives(platform::kDriveMapVariable, QByteArray::fromStdString("C=" + parent));
    EXPECT_EQ(AppPath(), QStringLiteral("C:\\") + folder.fileName() + u'\\');
  }
  {
    // A program in the root of a drive gets one backslash, not two.
    ScopedEnv drives(platform::kDriveMapVariable, QByteArray::fromStdString("C=/nirgendwo;D=" + host));
    EXPECT_EQ(AppPath(), QStringLiteral("D:\\"));
  }
  // Outside the scoped blocks, whatever map the environment holds must turn the result, without
  // its backslash, back into the host folder.
  const QString path = AppPath();
  ASSERT_TRUE(path.endsWith(u'\\'));
  EXPECT_EQ(platform::DriveMap::FromEnvironment().ToHostPath(path.chopped(1)), host);
}

// Each test gets C: mapped to its own temporary tree. Members are destroyed in reverse order, so
// the variable is restored before the tree is removed.
class ReadFileText : public testing::Test {
 protected:
  void SetUp() override {
    drives_ = std::make_unique<ScopedEnv>(platform::kDriveMapVariable,
                                          QByteArray::fromStdString("C=" + tree_.Root()));
  }
  TempTree tree_;
  std::unique_ptr<ScopedEnv> drives_;
};

TEST_F(ReadFileText, ReturnsEveryByteUnchanged) {
  QByteArray all;
  // All 256 byte values twice, 512 bytes, so zero bytes and high bytes must come back unaltered.
  for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
  tree_.AddFile("__7303__.tmp", all + all);
  tree_.AddFile("leer.tmp");

  std::int32_t error = 0;
  EXPECT_EQ(QZSAMMLUNG2DIVFU::ReadFileText(QStringLiteral("C:\\__7303__.tmp"), error), all + all);
  // A lower-case drive letter resolves too, and an empty file gives an empty array.
  EXPECT_EQ(QZSAMMLUNG2DIVFU::ReadFileText(QStringLiteral("c:\\leer.tmp"), error), QByteArray());
  EXPECT_EQ(error, 0);
}

TEST_F(ReadFileText, GivesNothingForWhatIsNoOrdinaryFile) {
  tree_.AddFile(".versteckt.tmp", "QZ");
  tree_.AddFolder("ordner.tmp");
  for (const char* path : {"C:\\fehlt.tmp", "C:\\.versteckt.tmp", "C:\\ordner.tmp", "C:\\fehlt\\x.tmp"}) {
    // The value 4711 is a sentinel: these cases must leave the error argument untouched, not just
    // return nothing.
    std::int32_t error = 4711;
    EXPECT_EQ(QZSAMMLUNG2DIVFU::ReadFileText(QString::fromUtf8(path), error), QByteArray()) << path;
    EXPECT_EQ(error, 4711) << path;
  }
}

TEST_F(ReadFileText, LetsTheListingErrorThrough) {
  std::int32_t error = 0;
  // Q: is not in the map, so the error comes out through ErrorOf while the out argument stays 0.
  EXPECT_NE(ErrorOf([&] { QZSAMMLUNG2DIVFU::ReadFileText(QStringLiteral("Q:\\x.tmp"), error); }), 0);
  EXPECT_EQ(error, 0);
}

TEST(BytesToLong, ReadsFourBytesLittleEndian) {
  struct Case {
    QByteArray bytes;
    std::int32_t expected;
  };
  // Read little-endian: 00 02 00 00 gives 2 * 256 = 512. A high byte of 0x80 sets the sign, so 08
  // 00 00 80 is INT_MIN + 8.
  const Case cases[] = {
      {QByteArray("\x08\x00\x00\x00", 4), 8},
      {QByteArray("\x00\x02\x00\x00", 4), 512},
      {QByteArray("\x01\x02\x03\x04\xFF", 5), 0x04030201},  // the fifth byte is ignored
      {QByteArray("\x00\x00\x00\x80", 4), INT_MIN},
      {QByteArray("\x08\x00\x00\x80", 4), -2147483640},
      {QByteArray("\xFF\xFF\xFF\xFF", 4), -1},
      {QByteArray("\xFF\xFF\xFF\x7F", 4), INT_MAX},
      {QByteArray("QZ\x80\xFE", 4), static_cast<std::int32_t>(0xFE805A51u)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToLong(c.bytes), c.expected) << c.bytes.toHex().toStdString();
  }
}

TEST(BytesToLong, FewerThanFourBytesAreAnInvalidArgument) {
  // The empty array fails the same way as one or three bytes.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("\x08", 1), QByteArray("\x08\x00\x00", 3)}) {
    EXPECT_EQ(ErrorOf([&] { BytesToLong(bytes); }), platform::kInvalidArgument) << bytes.size();
  }
}

TEST(HexPad, PadsButNeverCuts) {
  struct Case {
    std::int32_t value;
    std::int32_t width;
    const char* expected;
  };
  // Width is a minimum only. Negative values print as 32-bit two's complement, and width 0 or
  // below adds no padding; 48879 is 0xBEEF.
  const Case cases[] = {
      {10, 2, "0A"},       {0, 2, "00"},        {255, 2, "FF"},       {4096, 2, "1000"},
      {-1, 2, "FFFFFFFF"}, {0, 0, "0"},         {171, 8, "000000AB"}, {INT_MIN, 2, "80000000"},
      {48879, -3, "BEEF"}, {7, 1, "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexPad(c.value, c.width), QString::fromUtf8(c.expected)) << c.value << " width " << c.width;
  }
}

TEST(LogN, GivesTheClusterRowsAndItsErrors) {
  // 2^9 to 2^15 are 512 to 32768 bytes, and each must come out within 1e-12 of its exponent.
  for (int exponent = 9; exponent <= 15; ++exponent) {
    EXPECT_EQ(std::lround(Log2(std::pow(2.0, exponent))), exponent);
    EXPECT_NEAR(Log2(std::pow(2.0, exponent)), exponent, 1e-12);
  }
  EXPECT_DOUBLE_EQ(LogN(100, 10), 2);
  EXPECT_DOUBLE_EQ(LogN(1, 7), 0);

  struct Case {
    double value;
    double base;
    int error;
  };
  // A value or base at or below 0 is an invalid argument. Base 1 gives division by zero even for
  // value 1, since the log of 1 is 0.
  const Case cases[] = {
      {0, 2, platform::kInvalidArgument},  {-8, 2, platform::kInvalidArgument},
      {8, 0, platform::kInvalidArgument},  {8, -2, platform::kInvalidArgument},
      {8, 1, platform::kDivisionByZero},   {1, 1, platform::kDivisionByZero},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { LogN(c.value, c.base); }), c.error) << c.value << " base " << c.base;
  }
  EXPECT_EQ(ErrorOf([] { Log2(0); }), platform::kInvalidArgument);
}

TEST(AppVersionText, FramesThisRelease) {
  // In these cases, bit 0x001 drops the " (V" frame and bit 0x100 drops the revision. 0x002 and
  // 0x1FF give empty text, and 0x200 acts as 0.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0x000, " (V1.0.26)"}, {0x001, "1.0.26"}, {0x100, " (V1.0)"}, {0x101, "1.0"},
      {0x002, ""},           {0x1FF, ""},       {0x200, " (V1.0.26)"},
  };
  for (const auto& [flags, expected] : cases) {
    EXPECT_EQ(AppVersionText(flags), QString::fromUtf8(expected)) << flags;
  }
}

TEST(AppVersionText, ShowsTheRevisionAsALetterFromHundredOn) {
  struct Case {
    std::int32_t flags;
    int revision;
    const char* expected;
  };
  // From 100 on, the short form shows a letter whose code is 96 + revision / 100, rounded half to
  // even. For example, 210 gives 98.1, then 98, then "b". Below 100 no letter is shown, and the
  // long form keeps the number.
  const Case cases[] = {
      {0x100, 99, " (V1.0)"},
      {0x000, 150, " (V1.0.150)"},
      {0x100, 150, " (V1.0b)"},  // 97.5 goes to the even 98
      {0x101, 100, "1.0a"},
      {0x101, 200, "1.0b"},
      {0x101, 210, "1.0b"},
      {0x101, 250, "1.0b"},  // 98.5 goes to the even 98
      {0x101, 300, "1.0c"},
      {0x101, 350, "1.0d"},  // 99.5 goes to the even 100
      {0x102, 150, ""},
      {0x1FF, 99, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionText(c.flags, 1, 0, c.revision), QString::fromUtf8(c.expected))
        << c.flags << " revision " << c.revision;
  }
}

TEST(IIfText, AnyNonZeroFlagChoosesTheFirstText) {
  const QString yes = QStringLiteral(" ");
  const QString no;
  // Negative values and INT_MIN count as true, just like 1 and 2.
  for (std::int32_t flag : {-1, 1, 2, INT_MIN}) EXPECT_EQ(IIfText(yes, flag, no), yes) << flag;
  EXPECT_EQ(IIfText(yes, 0, no), no);
}

}  // namespace
