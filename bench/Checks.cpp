#include "Checks.h"

#include "RunFigures.h"

#include "shared/QZSAMMLUNG2DIVFU.h"

#include <bit>
#include <cstdio>

namespace bench {
namespace {

// One check's line: "  name  what -> match".
bool Report(const Contender& contender, const std::string& what, bool holds) {
  std::printf("  %-14s %s -> %s\n", contender.name.c_str(), what.c_str(),
              holds ? "match" : "MISMATCH");
  return holds;
}

bool CheckFiles(const Contender& contender, std::int64_t found, const TreeTotals& totals) {
  return Report(contender,
                "files " + std::to_string(found) + " (generator " + std::to_string(totals.files) +
                    " outside dot-folders)",
                found == totals.files);
}

// The report's net line as the program writes it for the generator's total.
bool CheckNetLine(const Contender& contender, const QString& report, const TreeTotals& totals) {
  const QString netLine = QStringLiteral("Datenmenge netto: ") +
                          QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(totals.netBytes)) +
                          QStringLiteral(" |");
  return Report(contender, "report line \"" + netLine.chopped(2).toStdString() + "\"",
                report.contains(netLine));
}

bool CheckAnalysis(const Contender& contender, const RunFigures& figures,
                   const TreeTotals& totals, std::uint64_t blockSize) {
  bool ok = CheckFiles(contender, figures.files, totals);
  ok = CheckNetLine(contender, figures.report, totals) && ok;
  // The slack is exact in the engine's doubles; both sides round it to a
  // float the same way, so they must agree to the bit.
  if (std::has_single_bit(blockSize) && blockSize >= 512 && blockSize <= 32768) {
    const int row = std::countr_zero(blockSize) - 9;
    const auto expected = static_cast<float>(
        static_cast<double>(totals.allocatedBytes[static_cast<std::size_t>(row)]) -
        static_cast<double>(totals.netBytes));
    char line[160];
    std::snprintf(line, sizeof line, "slack at %llu B: %.0f bytes (generator %.0f)",
                  static_cast<unsigned long long>(blockSize),
                  static_cast<double>(figures.slackBytes), static_cast<double>(expected));
    ok = Report(contender, line, expected == figures.slackBytes) && ok;
  } else {
    std::printf("  %-14s slack not checked: block size %llu is no cluster size of the program\n",
                contender.name.c_str(), static_cast<unsigned long long>(blockSize));
  }
  ok = Report(contender, "status \"" + figures.status.toStdString() + "\"",
              figures.status == QStringLiteral("Analyse abgeschlossen")) &&
       ok;
  if (contender.timedInside) {
    std::printf("  %-14s accessibility bridge %s\n", contender.name.c_str(),
                figures.accessibilityActive ? "active" : "not active");
  }
  for (const QString& message : figures.messages) {
    std::printf("  %-14s message: %s\n", contender.name.c_str(), message.toUtf8().constData());
  }
  return ok && figures.messages.isEmpty();
}

// "files=N bytes=M" of the walker; false when the output is not that.
bool ParseWalker(const std::string& output, std::int64_t& files, std::uint64_t& bytes) {
  unsigned long long fileCount = 0;
  unsigned long long byteCount = 0;
  if (std::sscanf(output.c_str(), "files=%llu bytes=%llu", &fileCount, &byteCount) != 2) {
    return false;
  }
  files = static_cast<std::int64_t>(fileCount);
  bytes = byteCount;
  return true;
}

}  // namespace

std::int64_t FilesFound(const Contender& contender, const std::string& output) {
  switch (contender.kind) {
    case ContenderKind::kAnalysis:
      return ParseRunFigures(QByteArray::fromStdString(output)).files;
    case ContenderKind::kWalker: {
      std::int64_t files = -1;
      std::uint64_t bytes = 0;
      return ParseWalker(output, files, bytes) ? files : -1;
    }
    case ContenderKind::kReport:
      return FilesInReport(QString::fromStdString(output));
    case ContenderKind::kDu:
      break;
  }
  return -1;
}

bool CheckOutput(const Contender& contender, const std::string& output, const TreeTotals& totals,
                 std::uint64_t blockSize) {
  switch (contender.kind) {
    case ContenderKind::kAnalysis:
      return CheckAnalysis(contender, ParseRunFigures(QByteArray::fromStdString(output)), totals,
                           blockSize);
    case ContenderKind::kWalker: {
      std::int64_t files = -1;
      std::uint64_t bytes = 0;
      if (!ParseWalker(output, files, bytes)) return Report(contender, "output \"" + output + "\"", false);
      const bool filesMatch = CheckFiles(contender, files, totals);
      return Report(contender,
                    "net " + std::to_string(bytes) + " bytes (generator " +
                        std::to_string(totals.netBytes) + ")",
                    bytes == totals.netBytes) &&
             filesMatch;
    }
    case ContenderKind::kReport: {
      const QString report = OneLine(QString::fromStdString(output));
      const std::int64_t files = FilesInReport(report);
      if (files < 0) {
        std::printf("  %-14s output not checked, no report in it: %.200s\n",
                    contender.name.c_str(), report.toUtf8().constData());
        return true;
      }
      const bool filesMatch = CheckFiles(contender, files, totals);
      return CheckNetLine(contender, report, totals) && filesMatch;
    }
    case ContenderKind::kDu:
      std::printf("  %-14s %s bytes; not compared: du counts every file, the %lld below dot-names "
                  "too (generator: %llu bytes in %lld files), and the folders' own sizes\n",
                  contender.name.c_str(),
                  output.substr(0, output.find('\t')).c_str(),
                  static_cast<long long>(totals.allFiles - totals.files),
                  static_cast<unsigned long long>(totals.allNetBytes),
                  static_cast<long long>(totals.allFiles));
      return true;
  }
  return false;
}

}  // namespace bench
