#include "shared/QZSAMMLUNG.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Int32Math.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "platform/WinFiles.h"
#include "shared/Product.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QLatin1String>
#include <QVariant>

namespace QZSAMMLUNG {

bool FileExists(const QString& path) {
  // Whatever goes wrong, the answer is "no file": callers poll with it and
  // must not be interrupted by a malformed name or a missing drive.
  try {
    return !platform::Dir(path, platform::kAttrNormal).isEmpty();
  } catch (...) {
    return false;
  }
}

std::int32_t GetOsVersion() {
  platform::OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // A failed query leaves the record clear, which gives 0.
  platform::GetVersionExA(&info);
  if (info.dwPlatformId == platform::kPlatformWin32Windows) {
    return static_cast<std::int32_t>(info.dwBuildNumber);
  }
  const auto major = static_cast<std::int32_t>(info.dwMajorVersion & 0xFF);
  const auto minor = static_cast<std::int32_t>(info.dwMinorVersion & 0xFF);
  const auto build = static_cast<std::int32_t>(info.dwBuildNumber & 0xFFFF);
  return platform::CheckedAdd(platform::CheckedAdd(platform::CheckedMul(major, 0x1000000), build),
                              platform::CheckedMul(minor, 0x10000));
}

QString OsVersionText() {
  const auto code = static_cast<std::uint32_t>(GetOsVersion());
  return QString::number(code >> 24) + u'.' + QString::number((code >> 16) & 0xFF) + u'.' +
         QString::number(code & 0xFFFF);
}

void HideMagazineBanner(QObject& window) {
  // Through the property system, so that this module needs no widget class:
  // on a widget "visible" is its real visibility.
  QObject* banner = window.findChild<QObject*>(QStringLiteral("Image2"));
  if (banner == nullptr) throw platform::RuntimeError(platform::kMissingMember, QStringLiteral("Image2"));
  banner->setProperty("visible", false);
}

void OpenDocument(const QString& target, std::int16_t showMode) {
  platform::ShellExecuteOpen(target, showMode == 0 ? 1 : showMode);
}

void ShowHelp(QString& path, bool confirm) {
  if (path.isEmpty() || !FileExists(path)) {
    const QString folder = QZSAMMLUNG2DIVFU::AppPath();
    path = folder + QLatin1String("hilfe.htm");
    if (!FileExists(path)) {
      path = folder + QLatin1String("index.htm");
      if (!FileExists(path)) {
        platform::MsgBox(QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden ..."),
                         platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
        return;
      }
    }
  }
  OpenDocument(path, 0);
  if (confirm) {
    platform::MsgBox(QStringLiteral("HTML-Hilfetext wurde an den Standard-Browser geschickt ..."),
                     platform::MessageIcon::kInformation, QString::fromUtf8(product::kTitle));
  }
}

void OpenMakerSite() { OpenDocument(QString::fromUtf8(product::kMakerHost), 0); }

void OpenMagazineSite() { OpenDocument(QString::fromUtf8(product::kMagazineHost), 0); }

}  // namespace QZSAMMLUNG
