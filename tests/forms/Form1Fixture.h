#pragma once

#include "forms/Form1.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "platform/ShellOpen.h"
#include "platform/VersionInfo.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What the main window's suites share: a window on a temporary drive C:,
// with every message, shell open and program end recorded.
namespace form1test {

using platform::MessageIcon;

inline const QString kPrompt = QStringLiteral(
    "Wählen Sie zunächst einen Datenträger zur Analyse aus und Klicken Sie dann 'Start'");
inline const QString kRefusal =
    QStringLiteral("Dieses Programm ist leider nur für Windows 95/98 und ME bestimmt!");

struct Message {
  QString text;
  MessageIcon icon;
  QString caption;
  bool mainWindowVisible;
};

inline QByteArray DriveMapOf(const testsupport::TempTree& tree) {
  return QByteArray("C=") + QByteArray::fromStdString(tree.Root());
}

// The time a window spaces its event rounds by, moved only by the test (or
// by an ActingFileSystem); any thread may read or move it.
class ManualClock {
 public:
  Form1::EventClock Reader() {
    return [this] { return ms_.load(); };
  }
  void Advance(qint64 ms) { ms_ += ms; }

 private:
  std::atomic<qint64> ms_ = 0;
};

// The drive as it is, except that the first listing, by whichever thread,
// runs the action given by SetOnFirstList, and that every listing moves
// Clock() past the window's event spacing, so that the run's next yield
// handles what the action posted, as it would on a real drive.
class ActingFileSystem : public platform::PosixFileSystem {
 public:
  // Set before the run starts: the listing threads read it unguarded.
  void SetOnFirstList(std::function<void()> onFirstList) { onFirstList_ = std::move(onFirstList); }
  int ListFolderAt(int folder, const Visitor& visit) override {
    if (onFirstList_ && !fired_.exchange(true)) onFirstList_();
    clock_.Advance(Form1::kEventSpacingMs + 1);
    return PosixFileSystem::ListFolderAt(folder, visit);
  }
  // The clock the window on this drive is to space its events by.
  Form1::EventClock Clock() { return clock_.Reader(); }

 private:
  std::function<void()> onFirstList_;
  std::atomic<bool> fired_ = false;
  ManualClock clock_;
};

// A fresh main window on a drive C: that is a temporary tree, with message
// boxes, shell opens and the program's end recorded instead of carried out.
class Form1Test : public testing::Test {
 protected:
  Form1& CreateForm(platform::FileSystem* fileSystem = nullptr, Form1::EventClock eventClock = {}) {
    form_ = std::make_unique<Form1>(fileSystem, analysis::ProbeSettings{}, std::move(eventClock));
    return *form_;
  }
  Form1& CreateForm(ActingFileSystem& fileSystem) {
    return CreateForm(&fileSystem, fileSystem.Clock());
  }
  Form1& LoadedForm() {
    CreateForm().Load();
    return *form_;
  }

  template <typename T>
  T* Child(const QString& name) {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }
  QPushButton* Button(int index) {
    return Child<QPushButton>(QStringLiteral("Command1(%1)").arg(index));
  }
  QString StatusText() { return Child<QLabel>(QStringLiteral("SBar.Panel1"))->text(); }
  // The info dialog while it is shown; nullptr when it is not.
  static QWidget* ShownInfoDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == "InfoFormFreeware" && window->isVisible()) return window;
    }
    return nullptr;
  }

  testsupport::TempTree tree_;
  testsupport::ScopedEnv drives_{platform::kDriveMapVariable, DriveMapOf(tree_)};
  testsupport::ScopedEnv version_{platform::kWindowsVersionVariable, "4.10.2222"};
  std::vector<Message> messages_;
  std::vector<QString> opened_;
  platform::ScopedMessagePresenter presenter_{
      [this](const QString& text, MessageIcon icon, const QString& caption) {
        messages_.push_back({text, icon, caption, form_ && form_->isVisible()});
      }};
  platform::ScopedShellOpenRecorder shell_{
      [this](const QString& target, int) { opened_.push_back(target); }};
  platform::ScopedProgramEndHandler end_{[](int code) { throw platform::ProgramEnded(code); }};
  std::unique_ptr<Form1> form_;
};

}  // namespace form1test
