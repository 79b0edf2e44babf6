#pragma once

class QCoreApplication;
class QTranslator;

namespace forms {

// Installs Qt's own German translations (qtbase_de.qm from Qt's
// translations folder, QLibraryInfo::TranslationsPath) in `app`, so that
// the texts Qt itself shows (standard buttons, context menus of text
// fields) are German like the program's. The program's texts are German
// whatever the locale, so this does not ask for one. Returns the installed
// translator, owned by `app`, or nullptr when the file is missing or
// unreadable (Qt's English texts stay then).
QTranslator* InstallQtGerman(QCoreApplication& app);

}  // namespace forms
