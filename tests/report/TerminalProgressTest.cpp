#include "report/TerminalProgress.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString Written(std::FILE* file) {
  std::fflush(file);
  const long size = std::ftell(file);
  std::rewind(file);
  QByteArray bytes(size, '\0');
  const std::size_t read = std::fread(bytes.data(), 1, static_cast<std::size_t>(size), file);
  bytes.truncate(static_cast<qsizetype>(read));
  std::fseek(file, 0, SEEK_END);
  return QString::fromUtf8(bytes);
}

// The time the progress sees, moved by the test.
struct ManualClock {
  qint64 ms = 1000;
  report::TerminalProgress::Clock Reader() {
    return [this] { return ms; };
  }
};

// Nothing in a phase's first 200 ms; the measuring rate counts only the
// files measured since measuring began, not those the scan found before;
// Done wipes the line, and the next target's line waits its own 200 ms.
TEST(TerminalProgressTest, PhasesHaveTheirOwnRateAndDoneWipesTheLine) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ManualClock clock;
  report::TerminalProgress progress(file, clock.Reader());
  progress.Update({10, 1, 0});
  clock.ms += 199;
  progress.Update({20, 2, 0});
  EXPECT_EQ(Written(file), QString());

  clock.ms += 51;
  progress.Update({100000, 50, 0});
  // 100000 files in 250 ms.
  EXPECT_EQ(Written(file), QStringLiteral("\r\033[K100000 Dateien, 50 Ordner, 400000 Dateien/s"));

  const qsizetype scanned = Written(file).size();
  clock.ms += 1000;
  progress.Update({100000, 50, 4096});
  EXPECT_EQ(Written(file).size(), scanned);  // measuring has only begun
  clock.ms += 250;
  progress.Update({100000, 50, 8192});
  // 4096 files in 250 ms, not 8192 in 1.5 s.
  EXPECT_EQ(Written(file).mid(scanned),
            QStringLiteral("\r\033[K8192 von 100000 Dateien gemessen, 16384 Dateien/s"));
  const qsizetype measured = Written(file).size();
  clock.ms += 100;
  progress.Update({100000, 50, 12288});
  EXPECT_EQ(Written(file).size(), measured);

  progress.Done();
  EXPECT_TRUE(Written(file).endsWith(QStringLiteral("Dateien/s\r\033[K")));
  const qsizetype done = Written(file).size();
  progress.Update({5, 1, 0});
  clock.ms += 199;
  progress.Update({6, 1, 0});
  EXPECT_EQ(Written(file).size(), done);
  clock.ms += 1;
  progress.Update({7, 1, 0});
  EXPECT_EQ(Written(file).mid(done), QStringLiteral("\r\033[K7 Dateien, 1 Ordner, 35 Dateien/s"));
  std::fclose(file);
}

}  // namespace
