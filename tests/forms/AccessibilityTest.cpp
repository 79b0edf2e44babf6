#include "forms/Accessibility.h"
#include "forms/Contrast.h"
#include "forms/ReportLabel.h"
#include "forms/Form1.h"
#include "forms/InfoFormFreeware.h"
#include "platform/Drives.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "shared/Product.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The windows as a screen reader sees them: the tree of accessible
// interfaces from each window down, with roles, names, values, relations
// and actions.
namespace {

// Every interface below `root`, depth first.
std::vector<QAccessibleInterface*> Walk(QAccessibleInterface* root) {
  std::vector<QAccessibleInterface*> all;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child) continue;
    all.push_back(child);
    for (QAccessibleInterface* below : Walk(child)) all.push_back(below);
  }
  return all;
}

QAccessibleInterface* Find(const std::vector<QAccessibleInterface*>& tree, const QString& name) {
  for (QAccessibleInterface* node : tree) {
    if (node->object() && node->object()->objectName() == name) return node;
  }
  ADD_FAILURE() << "no accessible " << name.toStdString();
  return nullptr;
}

std::vector<QString> Names(const std::vector<QAccessibleInterface*>& tree, QAccessible::Role role) {
  std::vector<QString> names;
  for (QAccessibleInterface* node : tree) {
    if (node->role() == role) names.push_back(node->text(QAccessible::Name));
  }
  return names;
}

bool LabelledBy(QAccessibleInterface* node, QObject* label) {
  for (const auto& [other, relation] : node->relations(QAccessible::Label)) {
    if (other->object() == label) return true;
  }
  return false;
}

// Text updates reported to assistive technology while alive: the object and
// the text it has after the update.
class TextUpdates {
 public:
  struct Update {
    QObject* object;
    QString inserted;
  };

  const std::vector<Update>& All() const { return all_; }

 private:
  std::vector<Update> all_;
  forms::ScopedTextUpdateObserver observer_{
      [this](QObject* object, const QString& text) { all_.push_back({object, text}); }};
};

class AccessibilityTest : public testing::Test {
 protected:
  testsupport::TempTree tree_;
  testsupport::ScopedEnv drives_{platform::kDriveMapVariable,
                                 QByteArray("C=") + QByteArray::fromStdString(tree_.Root())};
  testsupport::ScopedEnv version_{platform::kWindowsVersionVariable, "4.10.2222"};
  std::vector<QString> opened_;
  platform::ScopedShellOpenRecorder shell_{
      [this](const QString& target, int) { opened_.push_back(target); }};
};

TEST_F(AccessibilityTest, MainWindowIsAFrameWithRowsNamedByClusterSize) {
  Form1 form;
  form.Load();
  form.SetRowPercent(2, QStringLiteral(" 26,8 %"), 26.8f);
  form.SetReport(QStringLiteral("Die Clustergröße beträgt 4 KB\r\n"));

  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Clustomat"));
  const std::vector<QAccessibleInterface*> tree = Walk(window);

  const std::vector<QString> rows = {"512 Byte", "1 KB", "2 KB", "4 KB", "8 KB", "16 KB", "32 KB"};
  std::vector<QString> barNames;
  for (const QString& size : rows) barNames.push_back(QStringLiteral("Verschnitt bei ") + size);
  EXPECT_EQ(Names(tree, QAccessible::ProgressBar), barNames);

  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE(row);
    QAccessibleInterface* bar = Find(tree, QStringLiteral("SLB(%1)").arg(row));
    QAccessibleInterface* percent = Find(tree, QStringLiteral("PrzLBL(%1)").arg(row));
    QAccessibleInterface* size = Find(tree, QStringLiteral("SizeLBL(%1)").arg(row));
    ASSERT_TRUE(bar && percent && size);
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), row == 2 ? 27 : 0);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
    // The percentage is read as it is shown, and told to belong to the row.
    EXPECT_EQ(percent->role(), QAccessible::StaticText);
    EXPECT_EQ(percent->text(QAccessible::Name), row == 2 ? QStringLiteral(" 26,8 %") : "0 %");
    EXPECT_EQ(percent->text(QAccessible::Description), barNames[row]);
    EXPECT_EQ(bar->text(QAccessible::Description), QString());
    EXPECT_TRUE(LabelledBy(bar, percent->object()));
    EXPECT_TRUE(LabelledBy(bar, size->object()));
  }

  QAccessibleInterface* drives = Find(tree, QStringLiteral("DriveList"));
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(drives->role(), QAccessible::ComboBox);
  // On Linux a combo box is named by its entry and labelled by relation.
  EXPECT_EQ(drives->text(QAccessible::Value), form.DriveText());
  EXPECT_EQ(drives->text(QAccessible::Name), form.DriveText());
  EXPECT_TRUE(LabelledBy(drives, form.findChild<QLabel*>(QStringLiteral("Label1"))));

  QAccessibleInterface* report = Find(tree, QStringLiteral("ReportLBL"));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->role(), QAccessible::StaticText);
  EXPECT_EQ(report->text(QAccessible::Name),
            QStringLiteral("Die Clustergröße beträgt 4\u00a0KB\n"));

  const std::vector<QString> buttons = Names(tree, QAccessible::Button);
  for (const char* caption : {"Start", "Ende", "Info", "Hilfe", "Bewertung"}) {
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), QString::fromUtf8(caption)), buttons.end())
        << caption;
  }

  // The banner is a link whose press action opens the maker's site.
  QAccessibleInterface* banner = Find(tree, QStringLiteral("Image1"));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->role(), QAccessible::Link);
  EXPECT_EQ(banner->text(QAccessible::Name), QStringLiteral("Website von Kelterwerk"));
  EXPECT_TRUE(banner->text(QAccessible::Description).startsWith("Klicken Sie hier"));
  ASSERT_NE(banner->actionInterface(), nullptr);
  EXPECT_TRUE(banner->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::pressAction()));
  banner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened_, std::vector<QString>{QString::fromUtf8(product::kMakerHost)});
}

TEST_F(AccessibilityTest, InfoDialogIsADialogWithOneLineButtonNames) {
  InfoFormFreeware dialog;
  dialog.Load();
  dialog.show();

  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Dialog);
  EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Info über Clustomat"));
  const std::vector<QAccessibleInterface*> tree = Walk(window);

  // Captions may be broken onto two lines; the names are not.
  std::vector<QString> buttons = Names(tree, QAccessible::Button);
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<QString>{"Fenster schliessen", "Mail an Kelterwerk schreiben",
                                           "Was gibts Neues auf Kelterwerk?",
                                           "Wer ist Kelterwerk?"}));

  QAccessibleInterface* banner = Find(tree, QStringLiteral("Image1"));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->role(), QAccessible::Link);
  EXPECT_FALSE(banner->text(QAccessible::Name).isEmpty());
  banner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened_, std::vector<QString>{QString::fromUtf8(product::kMakerHost)});
  EXPECT_TRUE(dialog.isVisible());
}

// The status line is a named object whose every change reaches a screen
// reader as a text change, so the end of a run is told without looking.
TEST_F(AccessibilityTest, StatusChangesAreTextUpdatesOfTheStatusLine) {
  Form1 form;
  form.Load();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(window, nullptr);
  QAccessibleInterface* status = Find(Walk(window), QStringLiteral("SBar"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Statuszeile"));
  ASSERT_NE(status->textInterface(), nullptr);

  TextUpdates updates;
  form.Command1Click(0);
  // Besides the report's one announcement, every update is the status bar's.
  std::vector<QString> statusTexts;
  for (const TextUpdates::Update& update : updates.All()) {
    if (update.object->objectName() == QStringLiteral("ReportLBL")) continue;
    EXPECT_EQ(update.object, status->object()) << update.inserted.toStdString();
    statusTexts.push_back(update.inserted);
  }
  ASSERT_FALSE(statusTexts.empty());
  const QString last = statusTexts.back();
  EXPECT_TRUE(last.startsWith(QStringLiteral("Analyse abgeschlossen"))) << last.toStdString();
  EXPECT_EQ(status->textInterface()->text(0, -1), last);
  EXPECT_EQ(status->textInterface()->characterCount(), last.size());

  // Writing the same text again tells nothing new.
  const size_t count = updates.All().size();
  form.SetStatus(last);
  EXPECT_EQ(updates.All().size(), count);
}

// Every object below `window` a screen reader would meet without it being
// seen: one without size, or one that says it is not on show.
std::vector<std::string> Unseen(QWidget& window) {
  std::vector<std::string> unseen;
  for (QAccessibleInterface* node : Walk(QAccessible::queryAccessibleInterface(&window))) {
    if (!node->rect().isEmpty() && !node->state().invisible) continue;
    QObject* object = node->object();
    unseen.push_back((object ? object->objectName() + " (" + object->metaObject()->className() + ")"
                             : node->text(QAccessible::Name))
                         .toStdString());
  }
  return unseen;
}

// A screen reader sees what the windows show and nothing else: no hidden
// control (the magazine banner, the drive list's closed list) as an object
// without size, one status bar, and the info dialog's line as a separator.
TEST_F(AccessibilityTest, WindowsExposeWhatTheyShowWithOneStatusBar) {
  Form1 form;
  form.Load();
  InfoFormFreeware dialog;
  dialog.Load();
  dialog.show();
  for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&dialog)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(Unseen(*window), std::vector<std::string>{});
  }
  std::vector<QString> statusBars = Names(Walk(QAccessible::queryAccessibleInterface(&form)),
                                          QAccessible::StatusBar);
  for (const QString& name :
       Names(Walk(QAccessible::queryAccessibleInterface(&dialog)), QAccessible::StatusBar)) {
    statusBars.push_back(name);
  }
  EXPECT_EQ(statusBars, std::vector<QString>{"Statuszeile"});

  // The drive list's own list is there while it is open, and only then.
  auto* box = form.findChild<QComboBox*>(QStringLiteral("DriveList"));
  ASSERT_NE(box, nullptr);
  QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(drives->childCount(), 0);
  EXPECT_FALSE(drives->state().expanded);
  ASSERT_NE(drives->actionInterface(), nullptr);
  drives->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, 5000));
  ASSERT_EQ(drives->childCount(), 1);
  QAccessibleInterface* list = drives->child(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->object(), box->view());
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(drives->indexOfChild(list), 0);
  EXPECT_EQ(list->parent(), drives);
  EXPECT_TRUE(drives->state().expanded);
  EXPECT_EQ(Unseen(form), std::vector<std::string>{});
  drives->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }, 5000));
  EXPECT_EQ(drives->childCount(), 0);
  EXPECT_EQ(drives->indexOfChild(list), -1);
  EXPECT_FALSE(drives->state().expanded);

  // A closed window is no window of the application to a screen reader.
  const auto windows = [] {
    std::vector<QObject*> objects;
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < application->childCount(); ++i) {
      if (QAccessibleInterface* child = application->child(i)) objects.push_back(child->object());
    }
    return objects;
  };
  const auto shows = [&windows](QObject* window) {
    const std::vector<QObject*> all = windows();
    return std::find(all.begin(), all.end(), window) != all.end();
  };
  EXPECT_TRUE(shows(&dialog));
  dialog.close();
  EXPECT_FALSE(shows(&dialog));
  EXPECT_TRUE(shows(&form));
  const std::vector<QAccessibleInterface*> dialogTree =
      Walk(QAccessible::queryAccessibleInterface(&dialog));
  QAccessibleInterface* line = Find(dialogTree, QStringLiteral("Line1"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->role(), QAccessible::Separator);
}

// A reader speaks each name change of the focused object: with the report
// focused, a run tells its report once, when it ends, not at each refresh.
TEST_F(AccessibilityTest, ReportIsAnnouncedOnceWhenARunEnds) {
  for (int i = 0; i < 600; ++i) tree_.AddFile("f" + std::to_string(i), QByteArray(i, 'x'));
  Form1 form;
  form.Load();
  auto* report = form.findChild<forms::ReportLabel*>(QStringLiteral("ReportLBL"));
  ASSERT_NE(report, nullptr);
  report->setFocus();

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TextUpdates updates;
    form.Command1Click(0);
    ASSERT_TRUE(form.Report().contains(QStringLiteral("600 Dateien")));
    std::vector<QString> told;
    for (const TextUpdates::Update& update : updates.All()) {
      if (update.object == report) told.push_back(update.inserted);
    }
    EXPECT_EQ(told, std::vector<QString>{report->ShownText()});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(report)->text(QAccessible::Name),
              report->ShownText());
  }
}

// The red of the drive's own size reads against what is really behind it,
// in light, dark and high-contrast themes: measured on the painted window.
TEST_F(AccessibilityTest, OwnClusterSizeRedReadsInEveryTheme) {
  const auto themed = [](QColor window, QColor text) {
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
  };
  const struct {
    const char* name;
    QPalette palette;
  } themes[] = {
      {"standard", QApplication::style()->standardPalette()},
      {"light grey", themed(QColor(236, 236, 236), Qt::black)},
      {"dark", themed(QColor(53, 53, 53), Qt::white)},
      {"darker", themed(QColor(30, 30, 30), QColor(220, 220, 220))},
      {"high contrast black", themed(Qt::black, Qt::white)},
      {"high contrast white", themed(Qt::white, Qt::black)},
  };
  for (const auto& theme : themes) {
    SCOPED_TRACE(theme.name);
    Form1 form;
    form.setPalette(theme.palette);
    form.Load();
    form.SetRowHighlighted(3, true);
    for (const char* group : {"SizeLBL", "PrzLBL"}) {
      SCOPED_TRACE(group);
      auto* label = form.findChild<QLabel*>(QStringLiteral("%1(3)").arg(QLatin1String(group)));
      ASSERT_NE(label, nullptr);
      const QImage shot =
          form.grab(QRect(label->mapTo(&form, QPoint(0, 0)), label->size())).toImage();
      // The background is the colour most pixels have; the text's is the
      // one that stands out most from it.
      std::map<QRgb, int> counts;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
      }
      const QColor background(
          std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
          })->first);
      QColor text = background;
      for (const auto& [rgb, count] : counts) {
        if (forms::ContrastRatio(QColor(rgb), background) > forms::ContrastRatio(text, background)) {
          text = QColor(rgb);
        }
      }
      EXPECT_GE(forms::ContrastRatio(text, background), 4.5)
          << text.name().toStdString() << " on " << background.name().toStdString();
      // Still plainly red.
      EXPECT_GE(text.red() - std::max(text.green(), text.blue()), 100) << text.name().toStdString();
    }
  }
}

// The drive's own cluster size is told by more than its red: one bar and
// its captions are described as the drive's, and the captions are bold.
TEST_F(AccessibilityTest, OwnClusterSizeIsDescribedAndBoldInOneRowOnly) {
  Form1 form;
  form.Load();
  const QString own = QStringLiteral("Clustergröße des Laufwerks");
  const auto describedBars = [&form, &own] {
    std::vector<QString> described;
    for (QAccessibleInterface* node : Walk(QAccessible::queryAccessibleInterface(&form))) {
      if (node->role() == QAccessible::ProgressBar &&
          node->text(QAccessible::Description).contains(own)) {
        described.push_back(node->object()->objectName());
      }
    }
    return described;
  };
  const auto caption = [&form](const char* group, int row) {
    return form.findChild<QLabel*>(QStringLiteral("%1(%2)").arg(QLatin1String(group)).arg(row));
  };

  EXPECT_TRUE(describedBars().empty());
  for (const int row : {3, 6, 0}) {
    SCOPED_TRACE(row);
    for (int other = 0; other < 7; ++other) form.SetRowHighlighted(other, other == row);
    EXPECT_EQ(describedBars(), std::vector<QString>{QStringLiteral("SLB(%1)").arg(row)});
    for (int other = 0; other < 7; ++other) {
      for (const char* group : {"SizeLBL", "PrzLBL"}) {
        QLabel* label = caption(group, other);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().bold(), other == row) << group << other;
        EXPECT_EQ(label->accessibleDescription().contains(own), other == row) << group << other;
      }
    }
    // The percentage keeps telling its row.
    EXPECT_TRUE(caption("PrzLBL", row)->accessibleDescription().startsWith("Verschnitt bei "));
  }
  // A run that ends with no row of the drive's size leaves none described.
  form.SetRowHighlighted(0, false);
  EXPECT_TRUE(describedBars().empty());
  EXPECT_FALSE(caption("SizeLBL", 0)->font().bold());
}

}  // namespace
