#pragma once

#include <cstdint>

namespace platform {

// Sets the emulated Windows identity: "major.minor.build", optionally
// followed by "/platformId" ("5.1.2600/2"). Without a platform id, major
// versions below 5 belong to the 95/98/ME family (1) and others to NT (2).
// Unset, the identity is Windows 98 Second Edition, 4.10.2222 platform 1.
inline constexpr char kWindowsVersionVariable[] = "CLUSTOMAT_WINVER";

inline constexpr std::uint32_t kPlatformWin32Windows = 1;  // 95, 98, ME
inline constexpr std::uint32_t kPlatformWin32Nt = 2;

// The system's 148-byte version record.
struct OsVersionInfoA {
  std::uint32_t dwOSVersionInfoSize;
  std::uint32_t dwMajorVersion;
  std::uint32_t dwMinorVersion;
  std::uint32_t dwBuildNumber;
  std::uint32_t dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OsVersionInfoA) == 148);

// Fills `info` from the emulated identity, as the system call does: on the
// 95/98/ME family the build field holds major << 24 | minor << 16 | build,
// on NT the plain build number; the service-pack text is empty. Returns
// false and leaves the record as it is when `info` is null, its size field
// is not 148, or the variable cannot be parsed.
bool GetVersionExA(OsVersionInfoA* info);

}  // namespace platform
