#include "forms/Contrast.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ContrastTest, RatioFollowsRelativeLuminance) {
  const struct {
    QColor first, second;
    double ratio;
  } cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(255, 0, 0), QColor(236, 236, 236), 3.38},
      {QColor(255, 0, 0), QColor(255, 255, 255), 4.0},
      {QColor(255, 0, 0), Qt::black, 5.25},
      {QColor(119, 119, 119), QColor(119, 119, 119), 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(forms::ContrastRatio(c.first, c.second), c.ratio, 0.01)
        << c.first.name().toStdString() << " " << c.second.name().toStdString();
  }
}

// The red stays red, the least change from pure red that reaches the ratio:
// darker on light backgrounds, lighter on dark ones, pure where it reads.
TEST(ContrastTest, ReadableRedIsTheNearestRedThatReachesTheRatio) {
  const struct {
    QColor background;
    bool darker, lighter;
  } cases[] = {
      {QColor(239, 239, 239), true, false}, {QColor(236, 236, 236), true, false},
      {Qt::white, true, false},             {QColor(53, 53, 53), false, true},
      {QColor(30, 30, 30), false, true},    {QColor(0, 0, 0), false, false},
  };
  for (const double wanted : {4.5, 5.0}) {
    for (const auto& c : cases) {
      const QColor red = forms::ReadableRed(c.background, wanted);
      SCOPED_TRACE(c.background.name().toStdString() + " -> " + red.name().toStdString());
      EXPECT_GE(forms::ContrastRatio(red, c.background), wanted);
      EXPECT_GE(red.red() - std::max(red.green(), red.blue()), 100);
      EXPECT_EQ(red.red() < 255, c.darker);
      EXPECT_EQ(red.green() > 0, c.lighter);
      EXPECT_EQ(red.green(), red.blue());
      // One step nearer pure red would not do.
      if (c.darker) {
        EXPECT_LT(forms::ContrastRatio(QColor(red.red() + 1, 0, 0), c.background), wanted);
      }
      if (c.lighter) {
        const QColor nearer(255, red.green() - 1, red.blue() - 1);
        EXPECT_LT(forms::ContrastRatio(nearer, c.background), wanted);
      }
    }
  }
  // Every grey has a colour that reaches 4.5:1; where 5:1 is out of reach
  // (a mid grey), the colour that comes closest.
  for (int level = 0; level <= 255; ++level) {
    const QColor grey(level, level, level);
    EXPECT_GE(forms::ContrastRatio(forms::ReadableRed(grey, 4.5), grey), 4.5) << level;
    const double best = forms::ContrastRatio(forms::ReadableRed(grey, 5.0), grey);
    for (const QColor& other : {QColor(Qt::black), QColor(Qt::white), QColor(Qt::red)}) {
      if (forms::ContrastRatio(other, grey) < 5.0) {
        EXPECT_GE(best + 1e-9, std::min(5.0, forms::ContrastRatio(other, grey))) << level;
      }
    }
  }
}

}  // namespace
