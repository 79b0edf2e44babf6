#include "forms/DesktopOpener.h"

#include "platform/Drives.h"
#include "platform/ShellOpen.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempTree;

// Takes the URLs that QDesktopServices would hand to the desktop, so that
// nothing is opened.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  const std::vector<QUrl>& Caught() const { return caught_; }

 public Q_SLOTS:
  void Catch(const QUrl& url) { caught_.push_back(url); }

 private:
  std::vector<QUrl> caught_;
};

TEST(DesktopOpener, SendsFilesAndAddressesThroughQDesktopServices) {
  TempTree tree;
  tree.AddFile("c/hilfe.htm", "<html></html>");
  ScopedEnv drives(platform::kDriveMapVariable, QByteArray::fromStdString("C=" + tree.Path("c")));
  // Should the opener not be installed, xdg-open must not be found either.
  ScopedEnv noXdgOpen("PATH", QByteArray::fromStdString(tree.Path("nothing")));
  UrlCatcher catcher;
  const char* const schemes[] = {"file", "http", "mailto"};
  for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "Catch");
  forms::InstallDesktopOpener();

  for (const char* target : {"C:\\hilfe.htm", "www.kelterwerk.example", "mailto:support@kelterwerk.example"}) {
    EXPECT_GT(platform::ShellExecuteOpen(QString::fromUtf8(target), 1), 32) << target;
  }
  EXPECT_EQ(catcher.Caught(),
            (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(tree.Path("c/hilfe.htm"))),
                               QUrl(QStringLiteral("http://www.kelterwerk.example")),
                               QUrl(QStringLiteral("mailto:support@kelterwerk.example"))}));

  platform::SetDesktopOpener({});
  for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace

#include "DesktopOpenerTest.moc"
