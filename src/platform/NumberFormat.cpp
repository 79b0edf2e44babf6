#include "platform/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Significant decimal digits that a double carries reliably. Rounding the
// decimal text of this many digits, rather than the binary value, makes an
// exact half such as 1.0625 or 2.675 round the way it reads.
constexpr int kSignificantDigits = 15;

// The picture's parts; prefix and suffix point into the picture's text.
struct Picture {
  QStringView prefix;
  QStringView suffix;
  int minIntegerDigits = 0;
  bool hasPoint = false;
  int requiredDecimals = 0;
  int decimals = 0;
};

bool IsPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

Picture ParsePicture(QStringView picture) {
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

// |value| as at most kSignificantDigits decimal digits with the point after
// `pointPos` of them (negative: zeros come first). The refresh of the
// analysis formats a dozen numbers at a time, so this lives on the stack.
struct Decimal {
  // One more than the significant digits, for a carry out of the first.
  char digits[kSignificantDigits + 1];
  int count = 0;
  int pointPos = 0;

  // Digit i of the number, counted from the first digit before the point.
  char At(int i) const { return i < 0 || i >= count ? '0' : digits[i]; }
};

Decimal Zero() {
  Decimal zero;
  zero.digits[0] = '0';
  zero.count = 1;
  zero.pointPos = 1;
  return zero;
}

// |value|'s decimal text of kSignificantDigits digits, rounded half away
// from zero to `decimals` places.
Decimal RoundToDecimals(double magnitude, int decimals) {
  // "d.dddddddddddddde+XX": the digits printf's %.14e gives.
  char text[32];
  const std::to_chars_result printed = std::to_chars(
      text, text + sizeof text, magnitude, std::chars_format::scientific, kSignificantDigits - 1);
  Decimal result;
  result.digits[0] = text[0];
  std::memcpy(result.digits + 1, text + 2, kSignificantDigits - 1);
  result.count = kSignificantDigits;
  const char* exponent = text + kSignificantDigits + 2;
  const bool negativeExponent = *exponent++ == '-';
  int power = 0;
  std::from_chars(exponent, printed.ptr, power);
  result.pointPos = (negativeExponent ? -power : power) + 1;

  const int keep = result.pointPos + decimals;
  if (keep >= result.count) return result;
  if (keep < 0) return Zero();

  const bool roundUp = result.digits[keep] >= '5';
  result.count = keep;
  if (roundUp) {
    int i = keep - 1;
    for (; i >= 0 && result.digits[i] == '9'; --i) result.digits[i] = '0';
    if (i >= 0) {
      ++result.digits[i];
    } else {
      std::memmove(result.digits + 1, result.digits, static_cast<std::size_t>(keep));
      result.digits[0] = '1';
      ++result.count;
      ++result.pointPos;
    }
  }
  if (result.count == 0) return Zero();
  return result;
}

}  // namespace

QChar DecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point.isEmpty() ? QChar(u'.') : point.front();
}

QString FormatNumber(double value, const QString& picture) {
  const Picture parsed = ParsePicture(picture);
  if (!std::isfinite(value)) {
    QString text = parsed.prefix.toString();
    text += QString::number(value);
    text += parsed.suffix;
    return text;
  }

  const Decimal number = RoundToDecimals(std::fabs(value), parsed.hasPoint ? parsed.decimals : 0);

  int firstInteger = 0;
  while (firstInteger < number.pointPos && number.At(firstInteger) == '0') ++firstInteger;
  const int integerDigits = std::max(number.pointPos - firstInteger, 0);
  const int leadingZeros = std::max(parsed.minIntegerDigits - integerDigits, 0);

  int fractionDigits = parsed.decimals;
  while (fractionDigits > parsed.requiredDecimals &&
         number.At(number.pointPos + fractionDigits - 1) == '0') {
    --fractionDigits;
  }

  // A value that rounds to zero shows no sign.
  const bool negative =
      value < 0 && std::any_of(number.digits, number.digits + number.count,
                               [](char digit) { return digit != '0'; });

  QString text(parsed.prefix.size() + (negative ? 1 : 0) + leadingZeros + integerDigits +
                   (parsed.hasPoint ? 1 + fractionDigits : 0) + parsed.suffix.size(),
               Qt::Uninitialized);
  QChar* out = text.data();
  out = std::copy(parsed.prefix.begin(), parsed.prefix.end(), out);
  if (negative) *out++ = u'-';
  out = std::fill_n(out, leadingZeros, QChar(u'0'));
  for (int i = firstInteger; i < number.pointPos; ++i) *out++ = QLatin1Char(number.At(i));
  if (parsed.hasPoint) {
    *out++ = DecimalSeparator();
    for (int i = 0; i < fractionDigits; ++i) {
      *out++ = QLatin1Char(number.At(number.pointPos + i));
    }
  }
  std::copy(parsed.suffix.begin(), parsed.suffix.end(), out);
  return text;
}

}  // namespace platform
