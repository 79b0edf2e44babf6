#include "platform/VersionInfo.h"

#include <QByteArray>
#include <QList>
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

std::optional<std::uint32_t> ParseNumber(const QByteArray& text) {
  bool ok = false;
  const std::uint32_t value = text.trimmed().toUInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// "major.minor.build" or "major.minor.build/platformId"; an unset or empty
// variable stands for the default identity.
std::optional<Identity> ReadIdentity() {
  const QByteArray setting = qgetenv(kWindowsVersionVariable).trimmed();
  Identity identity;
  if (setting.isEmpty()) return identity;

  QByteArray version = setting;
  std::optional<std::uint32_t> platformId;
  if (const qsizetype slash = setting.indexOf('/'); slash >= 0) {
    version = setting.left(slash);
    platformId = ParseNumber(setting.mid(slash + 1));
    if (!platformId) return std::nullopt;
  }
  const QList<QByteArray> parts = version.split('.');
  if (parts.size() != 3) return std::nullopt;
  const auto major = ParseNumber(parts[0]);
  const auto minor = ParseNumber(parts[1]);
  const auto build = ParseNumber(parts[2]);
  if (!major || !minor || !build) return std::nullopt;

  identity.major = *major;
  identity.minor = *minor;
  identity.build = *build;
  identity.platformId = platformId.value_or(*major < 5 ? kPlatformWin32Windows : kPlatformWin32Nt);
  return identity;
}

}  // namespace

bool GetVersionExA(OsVersionInfoA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OsVersionInfoA)) return false;
  const std::optional<Identity> identity = ReadIdentity();
  if (!identity) return false;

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
