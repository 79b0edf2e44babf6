#pragma once

#include <QChar>
#include <QString>

namespace platform {

// The decimal separator of the user's regional settings (LC_ALL, LC_NUMERIC,
// LANG, through QLocale::system()): a comma under de_DE.
QChar DecimalSeparator();

// Formats `value` with a number picture such as "0.###", " 0.0" or "0.0":
// characters before the first and after the last digit placeholder are
// copied as they stand; "0" before the point is a required digit; after the
// point, each "0" is a required and each "#" an optional digit. The value is
// rounded half away from zero to the picture's decimals, as its decimal text
// of 15 significant digits reads (1.0625 gives "1,063" with "0.###"); no
// digit grouping; the point becomes DecimalSeparator(). With no fraction
// digit left the separator still ends the number ("1," for 1 with "0.###").
// Negative values get a "-" before the digits, unless they round to zero.
QString FormatNumber(double value, const QString& picture);

}  // namespace platform
