#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <chrono>
#include <filesystem>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Process.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::RuntimeError;
using testsupport::ScopedEnv;
using testsupport::TempTree;

class ProcessTest : public testing::Test {
 protected:
  ProcessTest() : env_(platform::kDriveMapVariable, QByteArray("C=") + tree_.Root().c_str()) {}

  TempTree tree_;
  ScopedEnv env_;
};

TEST_F(ProcessTest, RefusesWhatCannotRun) {
  tree_.AddFile("notexec.sh", "#!/bin/sh\n");
  tree_.AddFolder("folder.com");
  for (const char* program : {"C:\\missing.com", "C:\\notexec.sh", "C:\\folder.com"}) {
    try {
      platform::StartProgram(program, {"C:"});
      ADD_FAILURE() << "started " << program;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), 53) << program;
    }
  }
}

TEST_F(ProcessTest, StartsWithArgumentsAsSeparateItemsAndDoesNotWait) {
  // The script writes its first argument into the file named by its second;
  // blanks and shell syntax in the argument must arrive untouched.
  tree_.AddFile("write.sh",
                "#!/bin/sh\nprintf '%s' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n");
  fs::permissions(tree_.Path("write.sh"), fs::perms::owner_all);
  const QString argument = QStringLiteral("C: a b;$(false) 'q' *");
  const QString result = QString::fromStdString(tree_.Path("out.txt"));

  const std::int64_t pid = platform::StartProgram("C:\\write.sh", {argument, result});
  EXPECT_GT(pid, 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!QFile::exists(result) && std::chrono::steady_clock::now() < deadline) {
    QThread::msleep(10);
  }
  QFile file(result);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the program wrote nothing";
  EXPECT_EQ(QString::fromUtf8(file.readAll()), argument);
}

TEST_F(ProcessTest, ProgramRunningUntilTheProgramEnds) {
  tree_.AddFile("wait.sh", "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\n");
  fs::permissions(tree_.Path("wait.sh"), fs::perms::owner_all);
  const std::string stop = tree_.Path("stop");

  const std::int64_t pid = platform::StartProgram("C:\\wait.sh", {QString::fromStdString(stop)});
  EXPECT_TRUE(platform::ProgramRunning(pid));

  tree_.AddFile("stop");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::ProgramRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    QThread::msleep(10);
  }
  EXPECT_FALSE(platform::ProgramRunning(pid));
  EXPECT_FALSE(platform::ProgramRunning(0));
}

}  // namespace
