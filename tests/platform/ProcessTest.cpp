#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

  // True while `pid` runs: a zombie that its new parent has not reaped yet
  // has ended all the same.
  static bool Alive(std::int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  }

  // Waits up to `limit` for `pid` to end.
  static bool EndsWithin(std::int64_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Alive(pid)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      QThread::msleep(5);
    }
    return true;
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

// A program's children end with it, whichever way it ends, and a program
// that cleans up on SIGTERM gets the chance to.
TEST_F(ProcessTest, TheWholeProcessGroupEndsAndSigtermComesFirst) {
  const std::string pids = tree_.Path("pids");
  const std::string cleaned = tree_.Path("cleaned");
  // Each script writes its child's id beside the file and renames it into
  // place, so that the test never reads it half written.
  const struct {
    const char* name;
    std::string body;
    bool endByCaller;
  } cases[] = {
      // Stuck with a child: ended by the caller.
      {"stuck.sh", "sleep 30 & echo $! > \"$1.new\"; mv \"$1.new\" \"$1\"\nsleep 30", true},
      // Cleans up on SIGTERM, then leaves its child behind.
      {"trap.sh",
       "trap 'touch \"$2\"; exit 3' TERM\nsleep 30 & echo $! > \"$1.new\"; mv \"$1.new\" "
       "\"$1\"\nwhile :; do sleep 0.01; done",
       true},
      // Ends at once and leaves a child that writes the moment its program
      // is gone, and stays.
      {"quick.sh",
       "(while kill -0 $$ 2>/dev/null; do sleep 0.01; done; touch \"$2.late\"; sleep 30) & "
       "echo $! > \"$1.new\"; mv \"$1.new\" \"$1\"",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pids);
    ChildProgram program = ChildProgram::Start(
        AddScript(c.name, c.body), {QString::fromStdString(pids), QString::fromStdString(cleaned)});
    const std::int64_t child = WaitForFile(pids).trimmed().toLongLong();
    ASSERT_GT(child, 0);
    if (c.endByCaller) {
      const auto started = std::chrono::steady_clock::now();
      program.End();
      // Not the half minute the program would sleep.
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    } else {
      EXPECT_TRUE(program.WaitForEnd(std::chrono::seconds(5)));
      EXPECT_FALSE(program.Running());
    }
    EXPECT_FALSE(InProcessTable(program.Id()));
    EXPECT_TRUE(EndsWithin(child, std::chrono::seconds(10))) << "the child " << child << " runs on";
  }
  EXPECT_TRUE(fs::exists(cleaned)) << "SIGTERM did not come first";
  EXPECT_FALSE(fs::exists(cleaned + ".late")) << "a child wrote after its program ended";
}

// A program that asks to end with its parent ends when the parent ends, and
// at once when the parent named in its environment has gone before. The
// test forks a parent that forks the program.
TEST_F(ProcessTest, EndWithParentEndsAProgramWhoseParentEnds) {
  for (const bool parentGoneFirst : {false, true}) {
    SCOPED_TRACE(parentGoneFirst ? "parent gone before the request" : "parent ends later");
    // The program's id reaches the test; where the parent ends later, it
    // goes through the parent, which ends once the program has asked.
    int toTest[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toTest), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      const pid_t original = ::getpid();
      if (::fork() == 0) {
        ::setenv(platform::kParentVariable, std::to_string(original).c_str(), 1);
        const pid_t me = ::getpid();
        if (parentGoneFirst) {
          // Handed to another parent once the first has gone.
          while (::getppid() == original) ::usleep(1000);
          (void)!::write(toTest[1], &me, sizeof me);
          platform::EndWithParent();
        } else {
          platform::EndWithParent();
          (void)!::write(toParent[1], &me, sizeof me);
        }
        ::sleep(30);
        ::_exit(0);
      }
      if (!parentGoneFirst) {
        pid_t program = 0;
        if (::read(toParent[0], &program, sizeof program) == ssize_t(sizeof program)) {
          (void)!::write(toTest[1], &program, sizeof program);
        }
      }
      ::_exit(0);
    }
    ::close(toTest[1]);
    ::close(toParent[0]);
    ::close(toParent[1]);
    pid_t program = 0;
    ASSERT_EQ(::read(toTest[0], &program, sizeof program), ssize_t(sizeof program));
    ::close(toTest[0]);
    int status = 0;
    ::waitpid(parent, &status, 0);
    EXPECT_TRUE(EndsWithin(program, std::chrono::seconds(10))) << "it runs on";
    if (Alive(program)) ::kill(program, SIGKILL);
  }
}

}  // namespace
