/*
 * Emulates the system's version query from an environment variable. ReadIdentity parses the
 * variable into major, minor, build and platform id, and keeps the Windows 98 defaults when it is
 * unset. GetVersionExA checks the record's size field and then copies that identity into the
 * record.
 */
#include "platform/VersionInfo.h"

#include <QString>
#include <QVersionNumber>
#include <QtGlobal>

#include <cstring>
#include <optional>

namespace platform {

namespace {

struct Identity {
  std::uint32_t major = 4;
  std::uint32_t minor = 10;
  std::uint32_t build = 2222;
  std::uint32_t platformId = kPlatformWin32Windows;
};

// "major.minor.build" or "major.minor.build/platformId"; an unset or empty
// variable stands for the default identity.
std::optional<Identity> ReadIdentity() {
  const QString setting = qEnvironmentVariable(kWindowsVersionVariable).trimmed();
  Identity identity;
  if (setting.isEmpty()) return identity;

  const qsizetype slash = setting.indexOf(u'/');
  // With no slash, left(-1) gives the whole text.
  const QString version = setting.left(slash).trimmed();
  qsizetype suffixAt = 0;
  const QVersionNumber number = QVersionNumber::fromString(version, &suffixAt);
  // Exactly three numeric segments with nothing after them, so "5.1" or "5.1.2600a" yield nullopt
  // and the query fails.
  if (number.segmentCount() != 3 || suffixAt != version.size()) return std::nullopt;
  identity.major = std::uint32_t(number.majorVersion());
  identity.minor = std::uint32_t(number.minorVersion());
  identity.build = std::uint32_t(number.microVersion());
  // Without a slash this guess stands: "4.0.950" gets platform 1 and "5.1.2600" gets platform 2.
  identity.platformId = identity.major < 5 ? kPlatformWin32Windows : kPlatformWin32Nt;
  if (slash >= 0) {
    bool ok = false;
    // An empty or non-numeric id, as in "5.1.2600/", leaves ok false.
    identity.platformId = setting.mid(slash + 1).trimmed().toUInt(&ok, 10);
    if (!ok) return std::nullopt;
  }
  return identity;
}

}  // namespace

bool GetVersionExA(OsVersionInfoA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OsVersionInfoA)) return false;
  const std::optional<Identity> identity = ReadIdentity();
  if (!identity) return false;

  // Fields are written only after a successful parse, so a failure leaves the record untouched.
  // With the default 4.10.2222 on platform 1, the build field below becomes 0x040A08AE.
  info->dwMajorVersion = identity->major;
  info->dwMinorVersion = identity->minor;
  info->dwPlatformId = identity->platformId;
  // The 95/98/ME family keeps the whole version in the build field; callers
  // of that family rely on it.
  info->dwBuildNumber = identity->platformId == kPlatformWin32Windows
                            ? (identity->major & 0xFFu) << 24 | (identity->minor & 0xFFu) << 16 |
                                  (identity->build & 0xFFFFu)
                            : identity->build;
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  return true;
}

}  // namespace platform
