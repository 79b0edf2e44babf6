#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// The maker's shared routines that ask the system: files, Windows version,
// opening documents. Routines that need a window class are in
// forms/QZSAMMLUNGForms.h, so that this module stays free of widgets.
namespace QZSAMMLUNG {

// True when `path` (a full file name or a pattern with * and ?) names at
// least one ordinary file: hidden files, system files and folders do not
// count. Never throws: any error (a malformed name, an unmapped drive)
// gives false.
bool FileExists(const QString& path);

// The packed Windows version code: major << 24 | minor << 16 | build, read
// anew at every call. On the 95/98/ME family the record's build field is
// returned unchanged. Throws RuntimeError(6) for a major version of 128 or
// more; a failed query gives 0.
std::int32_t GetOsVersion();

// "major.minor.build" of GetOsVersion(), plain decimal numbers
// ("4.10.2222").
QString OsVersionText();

// Makes the descendant named "Image2" of `window` invisible, looking it up by
// name at the time of the call and setting its "visible" property to false
// (on a widget, its real visibility). Throws RuntimeError(438) when there is
// none.
void HideMagazineBanner(QObject& window);

// Asks the shell to open `target` (a file's Windows path, a web address or a
// mail address) with `showMode`, 0 standing for 1 (show normally). The
// outcome is not examined.
void OpenDocument(const QString& target, std::int16_t showMode);

// Opens a help page. Tries `path` when it is not empty, then AppPath +
// "hilfe.htm", then AppPath + "index.htm", each with FileExists; writes the
// last path tried back into `path`. When none exists, shows "Die
// Online-Hilfe konnte leider nicht gefunden werden ..." and opens nothing.
// Otherwise opens the page and, when `confirm` is true, says so in a message.
void ShowHelp(QString& path, bool confirm);

// Open the maker's and the partner magazine's web sites.
void OpenMakerSite();
void OpenMagazineSite();

}  // namespace QZSAMMLUNG
