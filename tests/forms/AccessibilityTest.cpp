#include "forms/Form1.h"
#include "forms/InfoFormFreeware.h"
#include "platform/Drives.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "shared/Product.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(LabelledBy(bar, percent->object()));
    EXPECT_TRUE(LabelledBy(bar, size->object()));
  }

  QAccessibleInterface* drives = Find(tree, QStringLiteral("DriveList"));
  ASSERT_NE(drives, nullptr);
  EXPECT_EQ(drives->role(), QAccessible::ComboBox);
  // On Linux a combo box is named by its entry and labelled by relation.
  EXPECT_EQ(drives->text(QAccessible::Value), form.DriveText());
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

}  // namespace
