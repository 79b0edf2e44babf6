#pragma once

#include <QString>

// The console program's own messages, in German under German regional
// settings (QLocale::system()) and in English otherwise. The report and the
// verdict are the window's German texts and do not come from here.
namespace report::messages {

// True when the regional settings ask for German.
bool German();
// `german` under German settings, `english` otherwise.
QString Pick(const char* german, const char* english);

// The text of --help.
QString Help();
// "cannot read 'PATH': REASON", without the program's name.
QString CannotRead(const QString& path, const QString& reason);
// Why the system refused or failed for errno `error`: the window's German
// words under German settings, the system's English text otherwise.
QString Reason(int error);
// The hint after a usage error: where --help is.
QString TryHelp();

}  // namespace report::messages
