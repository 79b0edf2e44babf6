#include "platform/NumberFormat.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Significant decimal digits that a double carries reliably. Rounding the
// decimal text of this many digits, rather than the binary value, makes an
// exact half such as 1.0625 or 2.675 round the way it reads.
constexpr int kSignificantDigits = 15;

struct Picture {
  QString prefix;
  QString suffix;
  int minIntegerDigits = 0;
  bool hasPoint = false;
  int requiredDecimals = 0;
  int decimals = 0;
};

bool IsPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

Picture ParsePicture(const QString& picture) {
  Picture parsed;
  qsizetype i = 0;
  while (i < picture.size() && !IsPlaceholder(picture[i]) && picture[i] != u'.') ++i;
  parsed.prefix = picture.left(i);
  for (; i < picture.size() && IsPlaceholder(picture[i]); ++i) {
    if (picture[i] == u'0') ++parsed.minIntegerDigits;
  }
  if (i < picture.size() && picture[i] == u'.') {
    parsed.hasPoint = true;
    for (++i; i < picture.size() && IsPlaceholder(picture[i]); ++i) {
      ++parsed.decimals;
      if (picture[i] == u'0') parsed.requiredDecimals = parsed.decimals;
    }
  }
  parsed.suffix = picture.mid(i);
  return parsed;
}

// |value| as decimal digits with the point after `pointPos` of them
// (negative: zeros come first), rounded half away from zero to `decimals`
// places.
struct Decimal {
  std::string digits;
  int pointPos = 0;
};

Decimal RoundToDecimals(double magnitude, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, magnitude);
  const std::string text(buffer);
  const std::size_t e = text.find('e');
  Decimal result;
  result.digits = text.substr(0, 1) + text.substr(2, e - 2);
  result.pointPos = std::atoi(text.c_str() + e + 1) + 1;

  const int keep = result.pointPos + decimals;
  if (keep >= static_cast<int>(result.digits.size())) return result;
  if (keep < 0) return {"0", 1};

  const bool roundUp = result.digits[static_cast<std::size_t>(keep)] >= '5';
  result.digits.resize(static_cast<std::size_t>(keep));
  if (roundUp) {
    int i = keep - 1;
    for (; i >= 0 && result.digits[static_cast<std::size_t>(i)] == '9'; --i) {
      result.digits[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++result.digits[static_cast<std::size_t>(i)];
    } else {
      result.digits.insert(result.digits.begin(), '1');
      ++result.pointPos;
    }
  }
  if (result.digits.empty()) return {"0", 1};
  return result;
}

// Digit i of the number, counted from the first digit before the point.
char DigitAt(const Decimal& number, int i) {
  if (i < 0 || i >= static_cast<int>(number.digits.size())) return '0';
  return number.digits[static_cast<std::size_t>(i)];
}

}  // namespace

QChar DecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point.isEmpty() ? QChar(u'.') : point.front();
}

QString FormatNumber(double value, const QString& picture) {
  const Picture parsed = ParsePicture(picture);
  if (!std::isfinite(value)) return parsed.prefix + QString::number(value) + parsed.suffix;

  const Decimal number = RoundToDecimals(std::fabs(value), parsed.hasPoint ? parsed.decimals : 0);

  QString integer;
  for (int i = 0; i < number.pointPos; ++i) integer += QLatin1Char(DigitAt(number, i));
  while (integer.startsWith(u'0')) integer.remove(0, 1);
  while (integer.size() < parsed.minIntegerDigits) integer.prepend(u'0');

  QString fraction;
  for (int i = 0; i < parsed.decimals; ++i) fraction += QLatin1Char(DigitAt(number, number.pointPos + i));
  while (fraction.size() > parsed.requiredDecimals && fraction.endsWith(u'0')) fraction.chop(1);

  // A value that rounds to zero shows no sign.
  const bool negative = value < 0 && number.digits.find_first_not_of('0') != std::string::npos;

  QString text = parsed.prefix;
  if (negative) text += u'-';
  text += integer;
  if (parsed.hasPoint) text += DecimalSeparator() + fraction;
  return text + parsed.suffix;
}

}  // namespace platform
