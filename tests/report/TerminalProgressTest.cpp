#include "report/TerminalProgress.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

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

// Nothing in a phase's first moments; the measuring rate counts only the
// files measured since measuring began, not those the scan found before;
// Done wipes the line.
TEST(TerminalProgressTest, PhasesHaveTheirOwnRateAndDoneWipesTheLine) {
  using std::chrono::milliseconds;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  report::TerminalProgress progress(file);
  progress.Update({10, 1, 0});
  EXPECT_EQ(Written(file), QString());

  std::this_thread::sleep_for(milliseconds(250));
  progress.Update({100000, 50, 0});
  EXPECT_TRUE(Written(file).startsWith(QStringLiteral("\r\033[K100000 Dateien, 50 Ordner, ")))
      << Written(file).toStdString();

  const qsizetype scanned = Written(file).size();
  progress.Update({100000, 50, 4096});
  EXPECT_EQ(Written(file).size(), scanned);  // measuring has only begun
  std::this_thread::sleep_for(milliseconds(250));
  progress.Update({100000, 50, 8192});
  const QString measured = Written(file).mid(scanned);
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^\r\033\\[K8192 von 100000 Dateien gemessen, (\\d+) "
                                        "Dateien/s$"))
          .match(measured);
  ASSERT_TRUE(match.hasMatch()) << measured.toStdString();
  // 4096 files in at least 250 ms.
  const qint64 rate = match.captured(1).toLongLong();
  EXPECT_GT(rate, 0);
  EXPECT_LE(rate, 4096 * 4);

  progress.Done();
  EXPECT_TRUE(Written(file).endsWith(QStringLiteral("Dateien/s\r\033[K")));
  std::fclose(file);
}

}  // namespace
