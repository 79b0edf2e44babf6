#include "platform/NumberFormat.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using platform::DecimalSeparator;
using platform::FormatNumber;

// The suite runs under LANG=de_DE.UTF-8; its cases named EnglishSettings
// run in a second process under LANG=en_US.UTF-8 (tests/shared/CMakeLists.txt),
// since the regional settings are read once at start-up.
bool EnglishRun() { return qEnvironmentVariable("LANG").startsWith(QLatin1String("en_US")); }

struct PictureCase {
  double value;
  const char* picture;
  const char* expected;
};

void ExpectAll(const PictureCase* begin, const PictureCase* end) {
  for (const PictureCase* c = begin; c != end; ++c) {
    EXPECT_EQ(FormatNumber(c->value, QString::fromUtf8(c->picture)), QString::fromUtf8(c->expected))
        << c->value << " with \"" << c->picture << '"';
  }
}

TEST(NumberFormat, GermanSettingsUseTheComma) {
  ASSERT_FALSE(EnglishRun());
  EXPECT_EQ(DecimalSeparator(), QChar(u','));
}

TEST(NumberFormat, FormatsThePicturesOfTheProgram) {
  const PictureCase cases[] = {
      // "0.###": optional decimals drop, the separator stays.
      {1, "0.###", "1,"},
      {0, "0.###", "0,"},
      {1.5, "0.###", "1,5"},
      {1.001, "0.###", "1,001"},
      {117.73756885528564, "0.###", "117,738"},
      {12345678.25, "0.###", "12345678,25"},
      {0.0004, "0.###", "0,"},
      {0.0005, "0.###", "0,001"},
      // " 0.0": the leading blank is copied, one required decimal.
      {0, " 0.0", " 0,0"},
      {100, " 0.0", " 100,0"},
      {51.171875, " 0.0", " 51,2"},
      {12.04, " 0.0", " 12,0"},
      // "0.0"
      {3.14159, "0.0", "3,1"},
      {99.96, "0.0", "100,0"},
      {0.04999, "0.0", "0,0"},
      // Text after the placeholders is copied as well.
      {12.34, "0.0 %", "12,3 %"},
      // No point: whole numbers only.
      {2.5, "0", "3"},
      {1234567, "0", "1234567"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, RoundsAnExactHalfAwayFromZeroAsTheDecimalReads) {
  const PictureCase cases[] = {
      {1.0625, "0.###", "1,063"},         // 1088 bytes in KB
      {976.5625, "0.###", "976,563"},     // 1 000 000 bytes in KB
      {1023.9990234375, "0.###", "1023,999"},
      {1023.9999990463257, "0.###", "1024,"},  // carries into the integer part
      {9.9995, "0.###", "10,"},
      {2.675, "0.0", "2,7"},
      {0.25, "0.0", "0,3"},
      {0.35, "0.0", "0,4"},  // just below 0.35 in binary, reads as 0.35
      {-1.25, "0.0", "-1,3"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(NumberFormat, NegativeValuesAndNegativeZero) {
  const PictureCase cases[] = {
      {-5, " 0.0", " -5,0"},
      {-0.01, "0.0", "0,0"},  // rounds to zero: no sign
      {-1536.5, "0.###", "-1536,5"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

TEST(EnglishSettings, NumberPicturesUseThePoint) {
  if (!EnglishRun()) GTEST_SKIP() << "runs under LANG=en_US.UTF-8";
  EXPECT_EQ(DecimalSeparator(), QChar(u'.'));
  const PictureCase cases[] = {
      {1, "0.###", "1."},
      {1.5, " 0.0", " 1.5"},
      {51.171875, "0.0", "51.2"},
      {12345678.25, "0.###", "12345678.25"},  // still no grouping
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

}  // namespace
