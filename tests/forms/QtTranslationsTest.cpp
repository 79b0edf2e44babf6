/*
 * Checks that forms::InstallQtGerman makes Qt's own texts German: the Cancel button of a message
 * box and the Copy entry of a line edit's standard context menu. The test is skipped when
 * qtbase_de.qm is missing from Qt's translations folder. At the end it removes and deletes the
 * translator it was given, so later tests in the same process see Qt's untranslated texts.
 */
#include "forms/QtTranslations.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What Qt itself shows, its standard buttons and the context menu of a text
// field, is German like the rest of the program.
TEST(QtTranslationsTest, QtsOwnTextsAreGerman) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QDir(folder).exists(QStringLiteral("qtbase_de.qm"))) {
    GTEST_SKIP() << "qtbase_de.qm is not in " << folder.toStdString()
                 << " (Debian package qt6-translations-l10n)";
  }
  QTranslator* translator = forms::InstallQtGerman(*qApp);
  ASSERT_NE(translator, nullptr);

  QMessageBox box(QMessageBox::Information, QStringLiteral("Clustomat"), QStringLiteral("x"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));

  QLineEdit field;
  field.setText(QStringLiteral("Text"));
  field.selectAll();
  // createStandardContextMenu hands the caller a menu it must free, and the unique_ptr does that.
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList entries;
  // Joined with '|', the entries give one string that names every entry when the expectation
  // fails.
  for (const QAction* action : menu->actions()) entries << action->text();
  EXPECT_TRUE(entries.join(QLatin1Char('|')).contains(QStringLiteral("Kopieren")))
      << entries.join(QLatin1Char('|')).toStdString();

  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
