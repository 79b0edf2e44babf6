/*
 * Holds helpers with no system state beyond the executable's folder. These cover size texts from a
 * table of binary units, Windows-style paths mapped from host folders, little-endian decoding,
 * hexadecimal padding, logarithms, and version texts. Failures are reported as
 * platform::RuntimeError carrying numeric codes. AppVersionText feeds the build's version numbers
 * into VersionText.
 */
#include "shared/QZSAMMLUNG2DIVFU.h"

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/NumberFormat.h"
#include "platform/WinFiles.h"
#include "shared/Product.h"

#include <QCoreApplication>
#include <QFile>
#include <QLatin1String>
#include <QtEndian>

#include <array>
#include <cmath>
#include <exception>
#include <string>

namespace QZSAMMLUNG2DIVFU {

namespace {

// A unit applies once the count reaches 2 to the power `exponent`.
struct Unit {
  int exponent;
  const char* text;
};

// From the largest down: the first threshold that the count reaches decides.
constexpr std::array<Unit, 4> kUnits{{{40, "TB"}, {30, "GB"}, {20, "MB"}, {10, "KB"}}};

}  // namespace

QString FormatSize(double bytes) {
  int exponent = 0;
  QLatin1String unit("Byte");
  for (const Unit& candidate : kUnits) {
    // For example, 1536 bytes misses 2^40, 2^30 and 2^20 but reaches 2^10, so it becomes 1.5 and
    // then "1,5 KB" under German settings. For 512 bytes the exponent stays 0, so the divisor is
    // 1.
    if (bytes >= std::pow(2.0, candidate.exponent)) {
      exponent = candidate.exponent;
      unit = QLatin1String(candidate.text);
      break;
    }
  }
  QString number = platform::FormatNumber(bytes / std::pow(2.0, exponent), QStringLiteral("0.###"));
  // Whole quotients end in the separator; it goes, whatever character the
  // regional settings use, so that English settings give "1 KB", not "1. KB".
  if (number.endsWith(platform::DecimalSeparator())) number.chop(1);
  return number + u' ' + unit;
}

QString AppPath() {
  // Asked as bytes: Qt's own answer is decoded as UTF-8 and loses a folder
  // name that is not.
  std::string hostFolder = platform::ExecutableFolder();
  if (hostFolder.empty()) {
    // This is used only when the byte-level query gives nothing.
    hostFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  }
  // The host folder is translated through the drive map taken from the environment.
  return AddBackslash(platform::DriveMap::FromEnvironment().ToWinPath(hostFolder));
}

QString AddBackslash(const QString& path) {
  if (path.endsWith(u'\\')) return path;
  return path + u'\\';
}

QByteArray ReadFileText(const QString& path, std::int32_t& errorNumber) {
  // With no ordinary file present, this returns early and `errorNumber` keeps its value.
  if (platform::Dir(path, platform::kAttrNormal).isEmpty()) return {};
  try {
    return platform::ReadBinary(path);
  } catch (const platform::RuntimeError& error) {
    errorNumber = error.Number();
  } catch (const std::exception&) {
    // Any other exception is reported as a file access error. Every caught failure returns an
    // empty array.
    errorNumber = platform::kPathFileAccess;
  }
  return {};
}

std::int32_t BytesToLong(const QByteArray& text) {
  if (text.size() < 4) {
    throw platform::RuntimeError(platform::kInvalidArgument,
                                 QStringLiteral("%1 Byte statt 4").arg(text.size()));
  }
  return qFromLittleEndian<std::int32_t>(text.constData());
}

QString HexPad(std::int32_t value, std::int32_t width) {
  // The unsigned cast makes -1 print as "FFFFFFFF". For example, 255 with width 4 gives "00FF".
  const QString digits = QString::number(static_cast<std::uint32_t>(value), 16).toUpper();
  if (width <= digits.size()) return digits;
  return QString(width - digits.size(), u'0') + digits;
}

double LogN(double value, double base) {
  if (value <= 0 || base <= 0) {
    throw platform::RuntimeError(platform::kInvalidArgument,
                                 QStringLiteral("Logarithmus von %1 zur Basis %2").arg(value).arg(base));
  }
  const double lnBase = std::log(base);
  // This case is reached only for base 1, whose logarithm is 0.
  if (lnBase == 0) throw platform::RuntimeError(platform::kDivisionByZero);
  return std::log(value) / lnBase;
}

double Log2(double value) { return LogN(value, 2); }

QString AppVersionText(std::int32_t flags) {
  return VersionText(flags, product::kVersionMajor, product::kVersionMinor, product::kVersionRevision);
}

QString VersionText(std::int32_t flags, int major, int minor, int revision) {
  QString revisionPart;
  if ((flags & 0x100) != 0) {
    if (revision >= 100) {
      // The default rounding mode takes a half to the even neighbour.
      revisionPart = QChar(static_cast<char16_t>(std::nearbyint(revision / 100.0 + 96)));
    }
  } else {
    revisionPart = u'.' + QString::number(revision);
  }
  const QString version = QString::number(major) + u'.' + QString::number(minor) + revisionPart;

  // Only the low byte picks the framing. For example, 0x101 gives the letter form without " (V".
  switch (flags & 0xFF) {
    case 0:
      return QStringLiteral(" (V") + version + u')';
    case 1:
      return version;
    default:
      return {};
  }
}

QString IIfText(const QString& whenTrue, std::int32_t flag, const QString& whenFalse) {
  return flag != 0 ? whenTrue : whenFalse;
}

}  // namespace QZSAMMLUNG2DIVFU
