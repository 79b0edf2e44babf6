#include "forms/DesktopOpener.h"

#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

// Files and addresses go to the desktop's opener as one argument each; an
// opener that is missing or finds no program for the target is told to the
// user in German instead of a line on standard error.
namespace {

using testsupport::ScopedEnv;
using testsupport::TempTree;

struct Shown {
  QString text;
  platform::MessageIcon icon;
  QString caption;
};

// Counts the openers whose end the program has dealt with: it lets go of
// an opener's process (deleteLater) only after it judged how it ended.
class EndedOpeners : public QObject {
 public:
  EndedOpeners() { QCoreApplication::instance()->installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DeferredDelete && qobject_cast<QProcess*>(watched) != nullptr) {
      ++count_;
    }
    return false;
  }

 private:
  int count_ = 0;
};

// A stand-in for xdg-open and xdg-email in a folder of its own: writes its
// arguments, one a line, to a log beside it and ends with `exitCode`.
void AddOpener(TempTree& tree, const std::string& name, int exitCode) {
  const std::string path = tree.Path("bin/" + name);
  tree.AddFile("bin/" + name,
               QByteArray::fromStdString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                         tree.Path("bin/log") + "'; done\necho 'kein Browser' >&2\nexit " +
                                         std::to_string(exitCode) + "\n"));
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(DesktopOpener, HandsTargetsOnAndTellsFailuresInGerman) {
  forms::InstallDesktopOpener();
  const struct {
    const char* target;
    const char* opener;  // nullptr: none installed
    int exitCode;
    const char* argument;   // what the opener gets, relative to the drive for files
    const char* message;    // the start of the message shown, or nullptr
  } cases[] = {
      {"C:\\hilfe.htm", "xdg-open", 0, "@c/hilfe.htm", nullptr},
      {"www.kelterwerk.example", "xdg-open", 0, "http://www.kelterwerk.example", nullptr},
      {"mailto:support@kelterwerk.example?subject=Clustomat (V1.0)", "xdg-email", 0,
       "mailto:support@kelterwerk.example?subject=Clustomat (V1.0)", nullptr},
      {"C:\\hilfe.htm", "xdg-open", 3, "@c/hilfe.htm", "Die Datei "},
      {"www.kelterwerk.example", "xdg-open", 3, "http://www.kelterwerk.example",
       "Die Adresse http://www.kelterwerk.example konnte nicht geöffnet werden."},
      {"mailto:support@kelterwerk.example", "xdg-email", 4, "mailto:support@kelterwerk.example",
       "Das E-Mail-Programm konnte nicht geöffnet werden."},
      {"www.kelterwerk.example", nullptr, 0, nullptr,
       "Die Adresse http://www.kelterwerk.example konnte nicht geöffnet werden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + (c.opener ? c.opener : "none") + " " +
                 std::to_string(c.exitCode));
    TempTree tree;
    tree.AddFile("c/hilfe.htm", "<html></html>");
    tree.AddFile("bin/.keep");
    if (c.opener) AddOpener(tree, c.opener, c.exitCode);
    ScopedEnv drives(platform::kDriveMapVariable, QByteArray::fromStdString("C=" + tree.Path("c")));
    ScopedEnv path("PATH", QByteArray::fromStdString(tree.Path("bin")));
    std::vector<Shown> shown;
    const EndedOpeners ended;
    platform::ScopedMessagePresenter presenter(
        [&shown](const QString& text, platform::MessageIcon icon, const QString& caption) {
          shown.push_back({text, icon, caption});
        });

    const int result = platform::ShellExecuteOpen(QString::fromUtf8(c.target), 1);
    EXPECT_EQ(result > 32, c.opener != nullptr);

    QFile log(QString::fromStdString(tree.Path("bin/log")));
    if (c.opener) {
      ASSERT_TRUE(QTest::qWaitFor([&log] { return log.size() > 0; }, 5000));
      std::string argument = c.argument;
      if (argument.front() == '@') argument = tree.Path(argument.substr(1));
      ASSERT_TRUE(log.open(QIODevice::ReadOnly));
      EXPECT_EQ(log.readAll(), QByteArray::fromStdString(argument + "\n"));
    }
    if (c.message) {
      ASSERT_TRUE(QTest::qWaitFor([&shown] { return !shown.empty(); }, 5000));
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].text.startsWith(QString::fromUtf8(c.message))) << shown[0].text.toStdString();
      EXPECT_EQ(shown[0].icon, platform::MessageIcon::kInformation);
      EXPECT_EQ(shown[0].caption, QStringLiteral("Clustomat"));
    } else {
      if (c.opener) {
        ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended.Count() > 0; }, 10000));
      }
      EXPECT_TRUE(shown.empty()) << shown[0].text.toStdString();
    }
  }
  platform::SetDesktopOpener({});
}

TEST(DesktopOpener, FailureTextsNameWhatCouldNotBeOpened) {
  EXPECT_EQ(forms::OpenFailureText(QUrl::fromLocalFile(QStringLiteral("/usr/lib/clustomat/hilfe.htm"))),
            QStringLiteral("Die Datei /usr/lib/clustomat/hilfe.htm konnte nicht geöffnet werden. "
                           "Bitte richten Sie einen Standard-Browser ein."));
  EXPECT_EQ(forms::OpenFailureText(QUrl(QStringLiteral("mailto:support@kelterwerk.example?subject=x"))),
            QStringLiteral("Das E-Mail-Programm konnte nicht geöffnet werden. Bitte richten Sie ein "
                           "Standard-E-Mail-Programm ein, oder schreiben Sie an "
                           "support@kelterwerk.example."));
}

}  // namespace
