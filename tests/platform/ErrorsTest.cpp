/*
 * Checks the platform layer's error handling: checked 32-bit arithmetic that throws kOverflow
 * instead of wrapping, the mapping from errno values to the program's error numbers, and the
 * description a thrown RuntimeError carries. It also checks the scoped hooks that redirect message
 * boxes and program ends. Presenters and end handlers are installed by scope objects, so each
 * test's hook gives way to the previous one when its scope closes.
 */
#include "platform/Errors.h"
#include "platform/Int32Math.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEnd.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

using testsupport::ErrorOf;

using platform::RuntimeError;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Int32Math, OverflowIsErrorSixNotWrapAround) {
  struct Case {
    const char* what;
    std::function<std::int32_t()> compute;
    std::optional<std::int32_t> expected;  // nullopt: overflow
  };
  // Boundary cases traced: kMax-1+1 is exactly kMax; -1-kMax is -2^31, which is kMin; -4194304*512
  // is -2^22*2^9, also kMin. Both 4194304*512 and 128*2^24 reach 2^31, one past kMax, and
  // narrowing 2^31 from 64 bits fails the same way.
  const std::vector<Case> cases = {
      {"add in range", [] { return platform::CheckedAdd(kMax - 1, 1); }, kMax},
      {"add past max", [] { return platform::CheckedAdd(kMax, 1); }, std::nullopt},
      {"add past min", [] { return platform::CheckedAdd(kMin, -1); }, std::nullopt},
      {"sub to min", [] { return platform::CheckedSub(-1, kMax); }, kMin},
      {"sub past min", [] { return platform::CheckedSub(kMin, 1); }, std::nullopt},
      {"mul sectors", [] { return platform::CheckedMul(64, 512); }, 32768},
      {"mul negative", [] { return platform::CheckedMul(-4194304, 512); }, kMin},
      {"mul past max", [] { return platform::CheckedMul(4194304, 512); }, std::nullopt},
      {"mul top byte", [] { return platform::CheckedMul(128, 1 << 24); }, std::nullopt},
      {"narrow fits", [] { return platform::CheckedNarrow(-5); }, -5},
      {"narrow 2 GiB", [] { return platform::CheckedNarrow(std::int64_t{1} << 31); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.expected) {
      EXPECT_EQ(c.compute(), *c.expected);
    } else {
      // Overflowing cases run only inside ErrorOf, whose result is compared with kOverflow;
      // calling compute directly would throw out of the test.
      EXPECT_EQ(ErrorOf([&] { c.compute(); }), platform::kOverflow);
    }
  }
}

TEST(Errors, ErrnoMapsToTheProgramsNumbers) {
  struct Case {
    int errnoValue;
    bool isFolder;
    int expected;
  };
  // A missing path maps by what was sought: ENOENT for a file gives kFileNotFound, and for a
  // folder kPathNotFound. EIO falls into the same access error as EACCES and EPERM.
  const std::vector<Case> cases = {
      {EACCES, false, platform::kPathFileAccess}, {EPERM, false, platform::kPathFileAccess},
      {ENOENT, false, platform::kFileNotFound},   {ENOENT, true, platform::kPathNotFound},
      {ENOTDIR, false, platform::kPathNotFound},  {ENAMETOOLONG, false, platform::kBadFileName},
      {EIO, false, platform::kPathFileAccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(platform::ErrorFromErrno(c.errnoValue, c.isFolder), c.expected);
  }
}

TEST(Errors, DescriptionNamesTheErrorAndWhatFailed) {
  try {
    platform::ThrowErrno(EACCES, QStringLiteral("/srv/geheim"));
    FAIL() << "ThrowErrno returned";
  } catch (const RuntimeError& error) {
    // EACCES becomes number 75. The description begins with the error's own text followed by the
    // path, and what() carries the number as text.
    EXPECT_EQ(error.Number(), 75);
    EXPECT_TRUE(error.Description().startsWith(QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: /srv/geheim")))
        << error.Description().toStdString();
    EXPECT_NE(std::string(error.what()).find("75"), std::string::npos);
  }
  // A RuntimeError built from a number alone has only the error's text, with no path after it.
  EXPECT_EQ(RuntimeError(platform::kOverflow).Description(), QStringLiteral("Überlauf"));
}

TEST(MessageBox, ScopedPresenterReceivesMessagesAndRestoresThePrevious) {
  std::vector<QString> outer;
  std::vector<QString> inner;
  // The outer presenter is installed first; the inner one replaces it only for the duration of its
  // block.
  platform::ScopedMessagePresenter outerScope(
      [&](const QString& text, platform::MessageIcon, const QString&) { outer.push_back(text); });
  {
    platform::ScopedMessagePresenter innerScope(
        [&](const QString& text, platform::MessageIcon icon, const QString& caption) {
          EXPECT_EQ(icon, platform::MessageIcon::kStop);
          EXPECT_EQ(caption, QStringLiteral("Clustomat"));
          inner.push_back(text);
        });
    platform::MsgBox(QStringLiteral("eins"), platform::MessageIcon::kStop, QStringLiteral("Clustomat"));
  }
  // Once innerScope is destroyed, messages reach the outer presenter again, so each presenter sees
  // exactly one text.
  platform::MsgBox(QStringLiteral("zwei"), platform::MessageIcon::kInformation, QStringLiteral("Clustomat"));
  EXPECT_EQ(inner, std::vector<QString>{QStringLiteral("eins")});
  EXPECT_EQ(outer, std::vector<QString>{QStringLiteral("zwei")});
}

TEST(ProgramEnd, HandlerObservesTheEndInsteadOfTheProcessDying) {
  // The handler throws, so EndProgram unwinds to the catch below with the exit code instead of
  // ending the test process.
  platform::ScopedProgramEndHandler handler([](int code) { throw platform::ProgramEnded(code); });
  try {
    platform::EndProgram(3);
    FAIL() << "EndProgram returned";
  } catch (const platform::ProgramEnded& ended) {
    EXPECT_EQ(ended.ExitCode(), 3);
  }
}

TEST(ProgramEnd, EndsTheProcessWhenTheHandlerReturns) {
  // When the handler returns normally, EndProgram still ends the process with the given code.
  // EXPECT_EXIT runs this in a child process, so the suite survives.
  EXPECT_EXIT(
      {
        platform::ScopedProgramEndHandler handler([](int) {});
        platform::EndProgram(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
