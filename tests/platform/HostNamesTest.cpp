#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/HostNames.h"

namespace {

using platform::HostNameToWin;
using platform::WinNameToHost;

TEST(HostNames, MapCharactersWindowsCannotHoldToPrivateUse) {
  const std::pair<std::string, QString> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"back\\slash", QString("back") + QChar(0xF05C) + "slash"},
      {"a:b*c?d\"e<f>g|h", QString("a") + QChar(0xF03A) + "b" + QChar(0xF02A) + "c" +
                               QChar(0xF03F) + "d" + QChar(0xF022) + "e" + QChar(0xF03C) + "f" +
                               QChar(0xF03E) + "g" + QChar(0xF07C) + "h"},
      {"tab\there\x1f", QString("tab") + QChar(0xF009) + "here" + QChar(0xF01F)},
      {"gr\xC3\xBC\xC3\x9F", QString::fromUtf8("gr\xC3\xBC\xC3\x9F")},
      {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"bad\xFF", QString("bad") + QChar(0xF7FF)},
      {"cut\xC3", QString("cut") + QChar(0xF7C3)},
      {"\xC3x", QString(QChar(0xF7C3)) + "x"},
      {"overlong\xC0\xAF", QString("overlong") + QChar(0xF7C0) + QChar(0xF7AF)},
      {"surrogate\xED\xA0\x80",
       QString("surrogate") + QChar(0xF7ED) + QChar(0xF7A0) + QChar(0xF780)},
      // A real U+F05C in a host name must not be read back as a backslash.
      {"real\xEF\x81\x9C", QString("real") + QChar(0xF7EF) + QChar(0xF781) + QChar(0xF79C)},
      {"\xEF\x9F\xBF", QString(QChar(0xF7EF)) + QChar(0xF79F) + QChar(0xF7BF)},
  };
  for (const auto& [host, win] : cases) {
    EXPECT_EQ(HostNameToWin(host), win) << host;
    EXPECT_EQ(WinNameToHost(win), host) << host;
  }
}

TEST(HostNames, RoundTripEveryByteString) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 12);
  // Bytes weighted towards the interesting ones: ASCII specials, UTF-8
  // lead and continuation bytes, and the lead byte of the escape ranges.
  const unsigned char interesting[] = {'a',  '\\', ':',  '*',  0x01, 0x1F, 0x7F, 0x80,
                                       0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0x81, 0x9C,
                                       0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xBF, 0xC3, 0xA4};
  std::uniform_int_distribution<int> pick(0, int(sizeof interesting) + 63);
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    const int n = length(random);
    for (int j = 0; j < n; ++j) {
      const int k = pick(random);
      name += static_cast<char>(k < int(sizeof interesting) ? interesting[k] : 0x20 + k);
    }
    ASSERT_EQ(WinNameToHost(HostNameToWin(name)), name) << i;
  }
}

TEST(HostNames, OtherPrivateUseCharactersAreOrdinaryText) {
  // Only what HostNameToWin produces is decoded; nothing else may turn into
  // a separator, a NUL or a lone byte.
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF041))), "\xEF\x81\x81");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF000))), "\xEF\x80\x80");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF72F))), "\xEF\x9C\xAF");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xF700))), "\xEF\x9C\x80");
  EXPECT_EQ(WinNameToHost(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
