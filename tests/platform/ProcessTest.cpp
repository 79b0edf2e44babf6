#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Errors.h"
#include "platform/Process.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProgram;
using platform::RuntimeError;
using testsupport::ScopedEnv;
using testsupport::TempTree;

class ProcessTest : public testing::Test {
 protected:
  std::string AddScript(const std::string& name, const std::string& body) {
    tree_.AddFile(name, QByteArray::fromStdString("#!/bin/sh\n" + body + "\n"));
    fs::permissions(tree_.Path(name), fs::perms::owner_all);
    return tree_.Path(name);
  }

  QByteArray WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) QThread::msleep(10);
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the program wrote nothing";
    return file.readAll();
  }

  // True while the process table still holds `pid`, also as a zombie.
  static bool InProcessTable(std::int64_t pid) {
    return fs::exists("/proc/" + std::to_string(pid));
  }

  TempTree tree_;
};

TEST_F(ProcessTest, RefusesWhatCannotRunAndSaysWhy) {
  tree_.AddFile("notexec.sh", "#!/bin/sh\n");
  tree_.AddFolder("folder.com");
  // Executable, but neither a binary nor a script with an interpreter line.
  tree_.AddFile("noprogram.com", "MZ\x01\x02 not a program");
  fs::permissions(tree_.Path("noprogram.com"), fs::perms::owner_all);
  // A program that exists is never reported as "Datei nicht gefunden".
  const struct {
    const char* name;
    int number;
    const char* reason;
  } cases[] = {
      {"missing.com", 53, "nicht vorhanden"},
      {"notexec.sh", 70, "darf nicht ausgeführt werden"},
      {"folder.com", 75, "ist ein Ordner"},
      {"noprogram.com", 75, "kein ausführbares Programm"},
  };
  for (const auto& [name, number, reason] : cases) {
    try {
      ChildProgram::Start(tree_.Path(name), {"C:"});
      ADD_FAILURE() << "started " << name;
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.Number(), number) << name;
      EXPECT_TRUE(error.Description().contains(QString::fromUtf8(reason)))
          << name << ": " << error.Description().toStdString();
    }
  }
}

TEST_F(ProcessTest, StartsWithArgumentsAsSeparateItemsAndTheGivenEnvironment) {
  // The script writes its first argument and two variables into the file
  // named by its second; blanks and shell syntax must arrive untouched.
  const std::string script =
      AddScript("write.sh",
                "printf '%s|%s|%s' \"$1\" \"$CLUSTOMAT_PROBE\" \"$CLUSTOMAT_KEPT\" > \"$2.part\" "
                "&& mv \"$2.part\" \"$2\"");
  const QString argument = QStringLiteral("C: a b;$(false) 'q' *");
  const std::string result = tree_.Path("out.txt");
  ScopedEnv replaced("CLUSTOMAT_PROBE", "inherited");
  ScopedEnv kept("CLUSTOMAT_KEPT", "kept");

  ChildProgram program = ChildProgram::Start(script, {argument, QString::fromStdString(result)},
                                             {{"CLUSTOMAT_PROBE", "C=/a b;D=/c"}});
  EXPECT_GT(program.Id(), 0);

  EXPECT_EQ(QString::fromUtf8(WaitForFile(result)), argument + "|C=/a b;D=/c|kept");
}

TEST_F(ProcessTest, RunningUntilTheProgramEndsThenReapedWithItsExitCode) {
  const std::string stop = tree_.Path("stop");
  ChildProgram program = ChildProgram::Start(
      AddScript("wait.sh", "while [ ! -e \"$1\" ]; do sleep 0.01; done\nexit 7"),
      {QString::fromStdString(stop)});
  EXPECT_TRUE(program.Running());
  EXPECT_FALSE(program.WaitForEnd(std::chrono::milliseconds(50)));

  tree_.AddFile("stop");
  EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(10)));
  EXPECT_FALSE(program.Running());
  EXPECT_TRUE(program.HowEnded().exited);
  EXPECT_EQ(program.HowEnded().code, 7);
  EXPECT_FALSE(InProcessTable(program.Id())) << "ended but not reaped";
  EXPECT_FALSE(ChildProgram().Running());
}

TEST_F(ProcessTest, EndKillsAndReapsARunningProgramAndSoDoesTheHandlesEnd) {
  const std::string script = AddScript("sleepy.sh", "exec sleep 30");
  ChildProgram program = ChildProgram::Start(script, {});
  const std::int64_t pid = program.Id();
  const auto started = std::chrono::steady_clock::now();
  program.End();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(program.Running());
  EXPECT_FALSE(program.HowEnded().exited);
  EXPECT_FALSE(InProcessTable(pid));

  std::int64_t forgotten = 0;
  {
    ChildProgram dropped = ChildProgram::Start(script, {});
    forgotten = dropped.Id();
    EXPECT_TRUE(InProcessTable(forgotten));
  }
  EXPECT_FALSE(InProcessTable(forgotten));
}

}  // namespace
