/*
 * Holds `FormatNumber` to its picture rules. A picture is a prefix copied as is, integer
 * placeholders, an optional point, decimal placeholders and a suffix copied as is; '0' marks a
 * required digit and '#' an optional one. Fixed cases pin the program's pictures, rounding of
 * decimal halves away from zero, and the sign of values that round to zero. `PlainFormat` restates
 * the rule with printf's digits, and one test compares the two on many generated values. All tests
 * but the English one expect the comma as separator.
 */
#include "platform/NumberFormat.h"

#include "support/RegionalSettings.h"

#include <QString>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::DecimalSeparator;
using platform::FormatNumber;


struct PictureCase {
  double value;
  const char* picture;
  const char* expected;
};

// Runs every case even after a mismatch, naming value and picture in each failure.
void ExpectAll(const PictureCase* begin, const PictureCase* end) {
  for (const PictureCase* c = begin; c != end; ++c) {
    EXPECT_EQ(FormatNumber(c->value, QString::fromUtf8(c->picture)), QString::fromUtf8(c->expected))
        << c->value << " with \"" << c->picture << '"';
  }
}

TEST(NumberFormat, GermanSettingsUseTheComma) {
  // The comma cases in this file only hold when the run is not the English one.
  ASSERT_FALSE(testsupport::EnglishSettingsRun());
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

// Rounding works on the first 15 significant digits, so 2.675, stored just below, still reads as a
// half. 1023.9999990463257 gives the digits 102399999904633; the fourth decimal is 9, the carry
// runs through every 9, and the result is "1024,".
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

// -0.01 rounds to 0,0 and loses its minus; a value that keeps a nonzero digit shows it after the
// copied prefix, as in " -5,0".
TEST(NumberFormat, NegativeValuesAndNegativeZero) {
  const PictureCase cases[] = {
      {-5, " 0.0", " -5,0"},
      {-0.01, "0.0", "0,0"},  // rounds to zero: no sign
      {-1536.5, "0.###", "-1536,5"},
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

// The rounding rule written out the plain way, with printf's digits and
// string surgery, to hold FormatNumber to across many values and pictures.
QString PlainFormat(double value, const std::string& picture) {
  const auto placeholder = [](char c) { return c == '0' || c == '#'; };
  std::size_t i = 0;
  while (i < picture.size() && !placeholder(picture[i]) && picture[i] != '.') ++i;
  const std::string prefix = picture.substr(0, i);
  std::size_t minInteger = 0;
  // Only '0' raises the minimum integer width; '#' adds nothing.
  for (; i < picture.size() && placeholder(picture[i]); ++i) minInteger += picture[i] == '0';
  bool hasPoint = false;
  int decimals = 0;
  int required = 0;
  if (i < picture.size() && picture[i] == '.') {
    hasPoint = true;
    for (++i; i < picture.size() && placeholder(picture[i]); ++i) {
      ++decimals;
      // required ends up at the position of the last '0' after the point: "000.0#" gives 2
      // decimals, 1 required; "#.##" gives 0 required.
      if (picture[i] == '0') required = decimals;
    }
  }
  const std::string suffix = picture.substr(i);

  char buffer[64];
  // %.14e gives 15 significant digits. digits joins the leading digit with the fourteen after the
  // point, and pointPos counts the digits before the decimal point. For 117.73756885528564 that is
  // 117737568855286 with pointPos 3.
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  const std::string text(buffer);
  const std::size_t e = text.find('e');
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  int pointPos = std::atoi(text.c_str() + e + 1) + 1;
  // Digits to keep. In the example, 3 + 3 = 6; the seventh digit is 5, so 117737 becomes 117738,
  // read as 117,738.
  const int keep = pointPos + decimals;
  // The first digit lies two or more places past the last kept one, so the value rounds to zero.
  if (keep < 0) {
    digits = "0";
    pointPos = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    int d = keep - 1;
    while (up && d >= 0 && digits[static_cast<std::size_t>(d)] == '9') {
      digits[static_cast<std::size_t>(d--)] = '0';
    }
    if (up && d >= 0) ++digits[static_cast<std::size_t>(d)];
    // Every kept digit was a 9, or none was kept. 9.9995 with three decimals: 9999 carries to
    // 0000, a 1 goes in front, and pointPos becomes 2, giving "10,". For 0.0005, keep is 0, so the
    // 1 becomes the only digit and reads as 0,001.
    if (up && d < 0) {
      digits.insert(digits.begin(), '1');
      ++pointPos;
    }
    // Nothing kept and nothing rounded up, as for 0.0004 with three decimals.
    if (digits.empty()) {
      digits = "0";
      pointPos = 1;
    }
  }
  // Positions outside the kept digits read as zeros, which pads small values and long pictures
  // alike.
  const auto digitAt = [&](int n) {
    if (n < 0 || n >= static_cast<int>(digits.size())) return '0';
    return digits[static_cast<std::size_t>(n)];
  };
  std::string integer;
  for (int n = 0; n < pointPos; ++n) integer += digitAt(n);
  // Leading zeros go, then '0' placeholders put back the minimum; "#.##" prints 0.5 as ",5".
  integer.erase(0, integer.find_first_not_of('0'));
  if (integer.size() < minInteger) integer.insert(0, minInteger - integer.size(), '0');
  std::string fraction;
  for (int n = 0; n < decimals; ++n) fraction += digitAt(pointPos + n);
  // Trailing zeros drop down to the last required decimal.
  while (static_cast<int>(fraction.size()) > required && fraction.back() == '0') {
    fraction.pop_back();
  }
  // The minus shows only if a nonzero digit survives rounding, so -0.0 and -0.01 with "0.0" have
  // none.
  const bool negative = value < 0 && digits.find_first_not_of('0') != std::string::npos;

  QString result = QString::fromStdString(prefix + (negative ? "-" : "") + integer);
  // The separator appears whenever the picture has a point, even with every decimal dropped.
  if (hasPoint) result += DecimalSeparator() + QString::fromStdString(fraction);
  return result + QString::fromStdString(suffix);
}

TEST(NumberFormat, AgreesWithThePlainRoundingRuleOnManyValues) {
  // "" has no placeholders at all, and the twenty-decimal picture reaches past the 15 digits,
  // where zeros pad.
  const char* const pictures[] = {"0.###", " 0.0", "0.0", "0", "0.", "#.##", "000.0#",
                                  "x#0.00#y %", ".0", "##", "", "0.00000000000000000000"};
  // A fixed seed makes every run, and so any failure, repeat.
  std::mt19937_64 random(20240607);
  std::vector<double> values = {0.0, -0.0, 0.5, 0.05, 0.0005, 9.9995, 99.95, 999999.95,
                                1234567890123455.0, 1234567890123445.0, 9999999999999995.0,
                                1e15, 1e16, 1e300, 5e-324, 2.2250738585072014e-308};
  for (int n = 0; n < 4000; ++n) {
    // Any finite double, then halves and near-halves of the pictures'
    // last places, then sizes of files in KB, MB and GB.
    const double anything = std::bit_cast<double>(random());
    if (std::isfinite(anything)) values.push_back(anything);
    const auto whole = static_cast<double>(random() % 100000000);
    const int places = static_cast<int>(random() % 5);
    // Exact halves in up to four decimal places, with their neighbours one step either side: 12345
    // and 2 places give 123.455.
    const double half = (whole + 0.5) / std::pow(10.0, places);
    values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1e9)});
    // Shifting by a random amount spreads sizes over every magnitude before they become KB, MB and
    // GB.
    const auto bytes = static_cast<double>(random() >> (random() % 64));
    values.insert(values.end(), {bytes / 1024, bytes / 1048576, bytes / 1073741824});
  }
  int mismatches = 0;
  for (double value : values) {
    for (double signedValue : {value, -value}) {
      for (const char* picture : pictures) {
        const QString expected = PlainFormat(signedValue, picture);
        const QString actual = FormatNumber(signedValue, QString::fromLatin1(picture));
        // Every mismatch is counted, but only the first 20 are reported.
        if (actual != expected && ++mismatches <= 20) {
          // hexfloat prints the exact double that failed.
          ADD_FAILURE() << std::hexfloat << signedValue << " with \"" << picture << "\": got \""
                        << actual.toStdString() << "\", expected \"" << expected.toStdString()
                        << '"';
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EnglishSettings, NumberPicturesUseThePoint) {
  if (!testsupport::EnglishSettingsRun()) GTEST_SKIP() << "runs under LANG=en_US.UTF-8";
  EXPECT_EQ(DecimalSeparator(), QChar(u'.'));
  // Only the separator changes under English settings; there is still no digit grouping.
  const PictureCase cases[] = {
      {1, "0.###", "1."},
      {1.5, " 0.0", " 1.5"},
      {51.171875, "0.0", "51.2"},
      {12345678.25, "0.###", "12345678.25"},  // still no grouping
  };
  ExpectAll(std::begin(cases), std::end(cases));
}

}  // namespace
