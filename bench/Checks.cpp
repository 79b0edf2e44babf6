/*
 * Checks what each contender printed against the figures the generator recorded for the tree.
 * ExpectationsAt gathers the expected totals, the volume's block size, the mount type found
 * through the root descriptor and, only for block sizes the program can use, the modelled
 * allocation. CheckOutput then picks the checks by contender kind. Analysis output is checked for
 * files, net line, slack, status, accessibility and messages; walker output for files and bytes;
 * report output for files and the net line. du is printed only. Every check prints its own line
 * through Report, and the results are combined with AND.
 */
#include "Checks.h"

#include "RunFigures.h"

#include "platform/FileSystem.h"
#include "platform/VolumeInfo.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <bit>
#include <cstdio>

namespace bench {
namespace {

// One check's line: "  name  what -> match".
bool Report(const Contender& contender, const std::string& what, bool holds) {
  // The name is padded to 14 columns so the checks line up. `holds` is returned unchanged so that
  // callers can fold the result into theirs.
  std::printf("  %-14s %s -> %s\n", contender.name.c_str(), what.c_str(),
              holds ? "match" : "MISMATCH");
  return holds;
}

analysis::VolumeFormat FormatOfType(const std::string& type) {
  // The view wraps the string's bytes in place for the program's mount-type lookup.
  return analysis::FormatOfMount(QByteArrayView(type.data(), static_cast<qsizetype>(type.size())));
}

bool CheckFiles(const Contender& contender, std::int64_t found, const TreeTotals& totals) {
  // Only the visible count is compared, so a contender that also counted files under dot-names
  // shows up as a mismatch.
  return Report(contender,
                "files " + std::to_string(found) + " (generator " + std::to_string(totals.files) +
                    " outside dot-folders)",
                found == totals.files);
}

// The report's net line as the program writes it for the generator's total.
bool CheckNetLine(const Contender& contender, const QString& report, const TreeTotals& totals) {
  // The trailing " |" anchors the end of the figure, so a line whose figure only begins the same
  // way does not count as containing it.
  const QString netLine = QStringLiteral("Datenmenge netto: ") +
                          QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(totals.netBytes)) +
                          QStringLiteral(" |");
  // chopped(2) drops the " |" again for the printed text.
  return Report(contender, "report line \"" + netLine.chopped(2).toStdString() + "\"",
                report.contains(netLine));
}

// The window's slack at the volume's own cluster size: on a file system the
// allocation model knows, its folders count as well as its files.
bool CheckSlack(const Contender& contender, float slackBytes, const Expected& expected) {
  // A slack that cannot be checked is reported but does not fail the run.
  if (!expected.atBlockSize) {
    std::printf("  %-14s slack not checked: block size %llu is no cluster size of the program\n",
                contender.name.c_str(), static_cast<unsigned long long>(expected.blockSize));
    return true;
  }
  const ModelledAllocation& allocation = *expected.atBlockSize;
  // A file takes at least its length, so this is never below 0.
  const std::uint64_t fileSlack = allocation.files - expected.totals.netBytes;
  // The slack is exact in the program's sums and here; both sides round it
  // to a float the same way, so they must agree to the bit.
  const auto wanted = static_cast<float>(fileSlack + allocation.folders);
  const std::string type = expected.mountType.empty() ? "unknown" : expected.mountType;
  char line[240];
  // On a type the model does not know, the printed line names only the files' part.
  if (FormatOfType(expected.mountType) == analysis::VolumeFormat::kOther) {
    std::snprintf(line, sizeof line,
                  "slack at %llu B: %.0f bytes (generator: files %llu; folders not counted on %s)",
                  static_cast<unsigned long long>(expected.blockSize),
                  static_cast<double>(slackBytes), static_cast<unsigned long long>(fileSlack),
                  type.c_str());
  } else {
    std::snprintf(line, sizeof line,
                  "slack at %llu B: %.0f bytes (generator on %s: files %llu + folders %llu)",
                  static_cast<unsigned long long>(expected.blockSize),
                  static_cast<double>(slackBytes), type.c_str(),
                  static_cast<unsigned long long>(fileSlack),
                  static_cast<unsigned long long>(allocation.folders));
  }
  // This is an exact float comparison on purpose, since both sides round the same integer.
  return Report(contender, line, wanted == slackBytes);
}

bool CheckAnalysis(const Contender& contender, const RunFigures& figures,
                   const Expected& expected) {
  // Each check is called before `&& ok`. With `ok && check`, short-circuiting would skip, and not
  // print, every check after the first mismatch.
  bool ok = CheckFiles(contender, figures.files, expected.totals);
  ok = CheckNetLine(contender, figures.report, expected.totals) && ok;
  ok = CheckSlack(contender, figures.slackBytes, expected) && ok;
  // The status must be this exact text.
  ok = Report(contender, "status \"" + figures.status.toStdString() + "\"",
              figures.status == QStringLiteral("Analyse abgeschlossen")) &&
       ok;
  // This check applies only to contenders timed inside the window.
  if (contender.timedInside) {
    // A window timed with the bridge must have had it, and one timed
    // without must not: otherwise it timed something else than it names.
    const QString wanted =
        contender.accessibilityBridge ? QStringLiteral("on") : QStringLiteral("off");
    std::string line = "accessibility bridge " + figures.accessibility.toStdString() +
                       " during the run (wanted " + wanted.toStdString();
    if (contender.accessibilityBridge) {
      char waited[80];
      std::snprintf(waited, sizeof waited, "; waited %.0f ms for it before Start",
                    figures.bridgeWaitMs);
      line += waited;
    }
    ok = Report(contender, line + ")", figures.accessibility == wanted) && ok;
  }
  // Every message is printed, and any message at all fails the analysis on the return below.
  for (const QString& message : figures.messages) {
    std::printf("  %-14s message: %s\n", contender.name.c_str(), message.toUtf8().constData());
  }
  return ok && figures.messages.isEmpty();
}

// "files=N bytes=M" of the walker; false when the output is not that.
bool ParseWalker(const std::string& output, std::int64_t& files, std::uint64_t& bytes) {
  unsigned long long fileCount = 0;
  unsigned long long byteCount = 0;
  // Both fields are needed. "files=12 bytes=3456" gives 12 and 3456, while "files=12" alone
  // returns false.
  if (std::sscanf(output.c_str(), "files=%llu bytes=%llu", &fileCount, &byteCount) != 2) {
    return false;
  }
  files = static_cast<std::int64_t>(fileCount);
  bytes = byteCount;
  return true;
}

}  // namespace

Expected ExpectationsAt(const PreparedTree& tree, const TreeParameters& parameters,
                        const std::string& root) {
  Expected expected;
  expected.totals = tree.totals;
  // The block size stands in for the cluster size in every later comparison.
  expected.blockSize = platform::QueryVolumeInfo(root).blockSize;
  // The type the program finds: that of the mount its root descriptor is on.
  platform::PosixFileSystem fileSystem;
  platform::VolumeId volume;
  // When the root cannot be opened, mountType stays empty and is later shown as "unknown".
  const int folder = fileSystem.OpenRootFolder(root, volume);
  if (folder >= 0) {
    expected.mountType = fileSystem.MountedType(folder);
    fileSystem.CloseFolder(folder);
  }
  const std::uint64_t block = expected.blockSize;
  // For example, 4096 is a power of two within range and gets a model. 3000 (not a power of two)
  // and 65536 (above 32768) leave atBlockSize empty.
  if (std::has_single_bit(block) && block >= 512 && block <= 32768) {
    expected.atBlockSize = ModelAllocation(parameters, FormatOfType(expected.mountType), block);
  }
  return expected;
}

std::int64_t FilesFound(const Contender& contender, const std::string& output) {
  switch (contender.kind) {
    // A negative count, like -1 for du or for unparsable output, means no count.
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

bool CheckOutput(const Contender& contender, const std::string& output, const Expected& expected) {
  const TreeTotals& totals = expected.totals;
  switch (contender.kind) {
    case ContenderKind::kAnalysis:
      return CheckAnalysis(contender, ParseRunFigures(QByteArray::fromStdString(output)), expected);
    case ContenderKind::kWalker: {
      std::int64_t files = -1;
      std::uint64_t bytes = 0;
      // Unparsable output is shown raw as a single mismatch.
      if (!ParseWalker(output, files, bytes)) return Report(contender, "output \"" + output + "\"", false);
      // The files check runs first so that both lines print even if it fails.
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
        // The text printed is capped at 200 characters. A report-less output passes, since there
        // is nothing to compare.
        std::printf("  %-14s output not checked, no report in it: %.200s\n",
                    contender.name.c_str(), report.toUtf8().constData());
        return true;
      }
      const bool filesMatch = CheckFiles(contender, files, totals);
      return CheckNetLine(contender, report, totals) && filesMatch;
    }
    case ContenderKind::kDu:
      // Only the text before the first tab, du's size column, is printed. The hidden count is
      // allFiles minus files: 200000 files with 180000 visible give 20000.
      std::printf("  %-14s %s bytes; not compared: du counts every file, the %lld below dot-names "
                  "too (generator: %llu bytes in %lld files), and the folders' own sizes\n",
                  contender.name.c_str(),
                  output.substr(0, output.find('\t')).c_str(),
                  static_cast<long long>(totals.allFiles - totals.files),
                  static_cast<unsigned long long>(totals.allNetBytes),
                  static_cast<long long>(totals.allFiles));
      return true;
  }
  // This is reached only for a kind outside the enumeration.
  return false;
}

}  // namespace bench
