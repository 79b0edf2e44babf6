#include "platform/VersionInfo.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using platform::GetVersionExA;
using platform::OsVersionInfoA;
using testsupport::ScopedEnv;

OsVersionInfoA FreshRecord() {
  OsVersionInfoA info{};
  // The record is zero-filled with only its size set, so any field the function does not write
  // reads as 0.
  info.dwOSVersionInfoSize = sizeof(info);
  return info;
}

TEST(GetVersionExA, DefaultsToWindows98SecondEdition) {
  std::optional<ScopedEnv> unset;
  if (qEnvironmentVariableIsSet(platform::kWindowsVersionVariable)) {
    // For this test's scope, an empty value stands in for the variable, so the default is what
    // gets read.
    unset.emplace(platform::kWindowsVersionVariable, QByteArray());
  }
  OsVersionInfoA info = FreshRecord();
  // "stale" is placed in the service-pack text to show that the call clears it rather than keeping
  // old text.
  std::strcpy(info.szCSDVersion, "stale");
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
  EXPECT_EQ(info.dwMajorVersion, 4u);
  EXPECT_EQ(info.dwMinorVersion, 10u);
  EXPECT_EQ(info.dwPlatformId, platform::kPlatformWin32Windows);
  EXPECT_EQ(info.dwBuildNumber, 0x040A08AEu);  // the family's packed code
  EXPECT_STREQ(info.szCSDVersion, "");
}

TEST(GetVersionExA, TakesTheIdentityFromTheVariable) {
  struct Case {
    const char* setting;
    std::uint32_t major, minor, build, platformId;
  };
  // For platform id 1 the build is packed: "4.90.3000" gives 0x045A0BB8, major in the top byte,
  // minor next and the build in the low 16 bits. With platform id 2 the build is kept plain.
  // Without a "/id" suffix, major 4 gives 1 and major 5 gives 2. Spaces around the parts are
  // allowed.
  const Case cases[] = {
      {"4.0.950", 4, 0, 0x040003B6, 1},
      {"4.10.1998", 4, 10, 0x040A07CE, 1},
      {"4.90.3000", 4, 90, 0x045A0BB8, 1},
      {"4.0.1381/2", 4, 0, 1381, 2},  // NT 4.0 needs its platform id given
      {"5.0.2195", 5, 0, 2195, 2},
      {"5.1.2600/2", 5, 1, 2600, 2},
      {" 6.1.7601 / 2 ", 6, 1, 7601, 2},
      {"5.1.2600/1", 5, 1, 0x05010A28, 1},
      {"128.0.0/2", 128, 0, 0, 2},
  };
  for (const Case& c : cases) {
    ScopedEnv env(platform::kWindowsVersionVariable, c.setting);
    OsVersionInfoA info = FreshRecord();
    ASSERT_TRUE(GetVersionExA(&info)) << c.setting;
    EXPECT_EQ(info.dwMajorVersion, c.major) << c.setting;
    EXPECT_EQ(info.dwMinorVersion, c.minor) << c.setting;
    EXPECT_EQ(info.dwBuildNumber, c.build) << c.setting;
    EXPECT_EQ(info.dwPlatformId, c.platformId) << c.setting;
  }
}

TEST(GetVersionExA, RefusesAndLeavesTheRecordAlone) {
  EXPECT_FALSE(GetVersionExA(nullptr));

  OsVersionInfoA wrongSize{};
  // Only the size the record really has is accepted. A wrong size is refused and no field is
  // written.
  wrongSize.dwOSVersionInfoSize = 156;
  EXPECT_FALSE(GetVersionExA(&wrongSize));
  EXPECT_EQ(wrongSize.dwPlatformId, 0u);

  // Each setting lacks a part, has an extra part, a non-number, an empty platform id or a sign,
  // and each is refused.
  for (const char* setting : {"abc", "4.10", "4.10.2222.1", "4..2222", "4.10.x", "4.10.2222/", "4.10.2222/x",
                           "-4.10.2222"}) {
    ScopedEnv env(platform::kWindowsVersionVariable, setting);
    OsVersionInfoA info = FreshRecord();
    EXPECT_FALSE(GetVersionExA(&info)) << setting;
    EXPECT_EQ(info.dwMajorVersion, 0u) << setting;
    EXPECT_EQ(info.dwBuildNumber, 0u) << setting;
    EXPECT_EQ(info.dwPlatformId, 0u) << setting;
  }
}

}  // namespace
