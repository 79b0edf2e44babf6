#pragma once

#include <QLatin1StringView>
#include <QtGlobal>

namespace testsupport {

// Suites run under LANG=de_DE.UTF-8. Their cases named EnglishSettings.* run
// once more in a process of its own under LANG=en_US.UTF-8
// (clustomat_add_locale_run), since the regional settings are read once, at
// start-up. True in that second process.
inline bool EnglishSettingsRun() {
  return qEnvironmentVariable("LANG").startsWith(QLatin1StringView("en_US"));
}

}  // namespace testsupport
