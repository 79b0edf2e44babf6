#include "platform/Terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A pseudo-terminal's far end is what a program sees over ssh; a file, a pipe
// and no stream at all are no terminal.
TEST(TerminalTest, TellsTerminalsFromFilesAndPipes) {
  EXPECT_FALSE(platform::IsTerminal(nullptr));

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(platform::IsTerminal(file));
  std::fclose(file);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* pipe = ::fdopen(ends[1], "w");
  EXPECT_FALSE(platform::IsTerminal(pipe));
  std::fclose(pipe);
  ::close(ends[0]);

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  std::FILE* terminal = std::fopen(::ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(platform::IsTerminal(terminal));
  std::fclose(terminal);
  ::close(master);
}

}  // namespace
