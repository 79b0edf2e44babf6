#pragma once

#include <QString>

#include <string>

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
// "cannot read 'PATH': REASON", without the program's name; the path in
// the shell's quoting of platform::HostPathText.
QString CannotRead(const std::string& hostPath, const QString& reason);
// An argument as a message names it: in quotes, and in the shell's quoting
// of platform::HostPathText where it holds control characters or bytes
// that are not UTF-8 (`argument` as platform::ArgumentText made it).
QString Quoted(const QString& argument);
// Why the system refused or failed for errno `error`: the window's German
// words under German settings, the system's English text otherwise.
QString Reason(int error);
// A left-out entry's reason code (LeftOutFolder::reason) in the words of
// Reason; a code this program does not give (from a file of another
// version) as it is.
QString ReasonText(const QString& code);
// The hint after a usage error: where --help is.
QString TryHelp();

}  // namespace report::messages
