// Times the program's analysis run against du on one generated tree and
// reports the engine's memory per file. Not a test: CI does not run it.
//
//   clustomat_bench [--files N] [--folders N] [--rounds N] [--dir PATH]

#include "BenchTree.h"
#include "EngineChild.h"

#include "platform/VolumeInfo.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ChildRun {
  bool finished = false;
  int exitCode = -1;
  double wallMs = 0;
  QByteArray output;
  QByteArray errors;
};

ChildRun RunChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  process.start(program, arguments);
  run.finished = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = process.exitCode();
  run.output = process.readAllStandardOutput();
  run.errors = process.readAllStandardError();
  if (!run.finished && run.errors.isEmpty()) run.errors = process.errorString().toUtf8();
  return run;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Mib(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }

class Bench {
 public:
  Bench(const bench::PreparedTree& tree, const std::string& location)
      : tree_(tree),
        emptyTree_(location + "/empty"),
        scratch_(location + "/scratch") {}

  // One analysis of `root` in a child process; prints what went wrong and
  // returns nothing when the run did not complete.
  std::optional<bench::EngineFigures> Engine(const std::string& root, double* wallMs) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CLUSTOMAT_DRIVES"),
                       QString::fromStdString("C=" + scratch_ + ";D=" + root));
    const ChildRun run = RunChild(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--engine-child")}, environment);
    bench::EngineFigures figures = bench::ParseEngineOutput(run.output);
    if (!run.finished || run.exitCode != 0) {
      std::fprintf(stderr, "engine run failed (exit code %d)\n%s%s", run.exitCode,
                   run.output.constData(), run.errors.constData());
      return std::nullopt;
    }
    if (wallMs != nullptr) *wallMs = run.wallMs;
    return figures;
  }

  // du's wall time; prints what went wrong and returns nothing on failure.
  std::optional<double> Du(QByteArray* bytes) const {
    const ChildRun run = RunChild(QStringLiteral("du"),
                                  {QStringLiteral("-s"), QStringLiteral("--apparent-size"),
                                   QStringLiteral("-b"), QString::fromStdString(tree_.root)},
                                  QProcessEnvironment::systemEnvironment());
    if (!run.finished || run.exitCode != 0) {
      std::fprintf(stderr, "du failed (exit code %d): %s", run.exitCode, run.errors.constData());
      return std::nullopt;
    }
    if (bytes != nullptr) *bytes = run.output.split('\t').value(0).trimmed();
    return run.wallMs;
  }

  const std::string& EmptyTree() const { return emptyTree_; }

 private:
  const bench::PreparedTree& tree_;
  std::string emptyTree_;
  std::string scratch_;
};

// Compares the engine's results with what the generator wrote; prints each
// check and returns whether all held.
bool CheckResults(const bench::EngineFigures& figures, const bench::TreeTotals& totals,
                  std::uint64_t blockSize) {
  bool ok = true;
  const bool filesMatch = figures.files == totals.files;
  std::printf("files found       %lld (generator wrote %lld) -> %s\n",
              static_cast<long long>(figures.files), static_cast<long long>(totals.files),
              filesMatch ? "match" : "MISMATCH");
  ok = ok && filesMatch;

  const QString netLine = QStringLiteral("Datenmenge netto: ") +
                          QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(totals.netBytes)) +
                          QStringLiteral(" |");
  const bool netMatch = figures.report.contains(netLine);
  std::printf("net total         generator %llu bytes, report line \"%s\" expected -> %s\n",
              static_cast<unsigned long long>(totals.netBytes),
              netLine.chopped(2).toUtf8().constData(), netMatch ? "match" : "MISMATCH");
  ok = ok && netMatch;

  // The slack is exact in the engine's doubles; both sides round it to a
  // float the same way, so they must agree to the bit.
  if (std::has_single_bit(blockSize) && blockSize >= 512 && blockSize <= 32768) {
    const int row = std::countr_zero(blockSize) - 9;
    const auto expected = static_cast<float>(
        static_cast<double>(totals.allocatedBytes[static_cast<std::size_t>(row)]) -
        static_cast<double>(totals.netBytes));
    const bool slackMatch = expected == figures.slackBytes;
    std::printf("slack at %5llu B  engine %.0f bytes, generator %.0f bytes -> %s\n",
                static_cast<unsigned long long>(blockSize),
                static_cast<double>(figures.slackBytes), static_cast<double>(expected),
                slackMatch ? "match" : "MISMATCH");
    ok = ok && slackMatch;
  } else {
    std::printf("slack             not checked: block size %llu is no cluster size of the program\n",
                static_cast<unsigned long long>(blockSize));
  }
  if (figures.status != QStringLiteral("Analyse abgeschlossen")) {
    std::printf("status line       \"%s\" -> UNEXPECTED\n", figures.status.toUtf8().constData());
    ok = false;
  }
  return ok;
}

int RunBench(const QCommandLineParser& parser, const QCommandLineOption& filesOption,
             const QCommandLineOption& foldersOption, const QCommandLineOption& roundsOption,
             const QCommandLineOption& dirOption) {
  bench::TreeParameters parameters;
  bool valid = true;
  parameters.files = parser.value(filesOption).toLongLong(&valid);
  if (!valid || parameters.files < 1) {
    std::fprintf(stderr, "--files needs a positive number\n");
    return 2;
  }
  parameters.folders = parser.isSet(foldersOption) ? parser.value(foldersOption).toLongLong(&valid)
                                                   : std::max<std::int64_t>(1, parameters.files / 20);
  if (!valid || parameters.folders < 1) {
    std::fprintf(stderr, "--folders needs a positive number\n");
    return 2;
  }
  const int rounds = parser.value(roundsOption).toInt(&valid);
  if (!valid || rounds < 1) {
    std::fprintf(stderr, "--rounds needs a positive number\n");
    return 2;
  }
  const std::string location =
      parser.isSet(dirOption)
          ? parser.value(dirOption).toStdString()
          : "/tmp/clustomat-bench-" + std::to_string(parameters.files);

  std::fprintf(stderr, "preparing the tree in %s ...\n", location.c_str());
  const bench::PreparedTree tree = bench::PrepareTree(location, parameters);
  const std::uint64_t blockSize = platform::QueryVolumeInfo(tree.root).blockSize;
  std::printf("tree              %s: %lld files in %lld folders, %s net, %s\n",
              tree.root.c_str(), static_cast<long long>(tree.totals.files),
              static_cast<long long>(tree.totals.folders),
              QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(tree.totals.netBytes))
                  .toUtf8()
                  .constData(),
              tree.reused ? "reused"
                          : QStringLiteral("built in %1 s")
                                .arg(tree.secondsToBuild, 0, 'f', 1)
                                .toUtf8()
                                .constData());
  std::printf("volume            block size %llu bytes\n",
              static_cast<unsigned long long>(blockSize));

  Bench bench(tree, location);
  const auto baseline = bench.Engine(bench.EmptyTree(), nullptr);
  if (!baseline) return 1;
  std::printf("baseline          engine child on an empty tree: peak %.1f MiB\n",
              Mib(baseline->peakKib));

  std::fprintf(stderr, "warming up ...\n");
  if (!bench.Engine(tree.root, nullptr) || !bench.Du(nullptr)) return 1;

  std::printf("\nround  engine ms  (process ms, probe ms)     du ms  engine/du  peak MiB\n");
  std::vector<double> engineMs, processMs, duMs, ratios;
  std::int64_t peakKib = 0;
  std::optional<bench::EngineFigures> last;
  QByteArray duBytes;
  for (int round = 1; round <= rounds; ++round) {
    double wallMs = 0;
    last = bench.Engine(tree.root, &wallMs);
    const std::optional<double> du = bench.Du(&duBytes);
    if (!last || !du) return 1;
    engineMs.push_back(last->scanAndMeasureMs);
    processMs.push_back(wallMs);
    duMs.push_back(*du);
    ratios.push_back(last->scanAndMeasureMs / *du);
    peakKib = std::max(peakKib, last->peakKib);
    std::printf("%5d  %9.1f  (%10.1f, %8.1f)  %8.1f  %9.2f  %8.1f\n", round,
                last->scanAndMeasureMs, wallMs, last->probeMs, *du, ratios.back(),
                Mib(last->peakKib));
    std::fflush(stdout);
  }
  const double medianRatio = Median(ratios);
  std::printf("median %9.1f  (%10.1f)            %8.1f  %9.2f\n", Median(engineMs),
              Median(processMs), Median(duMs), Median(ratios));

  const double bytesPerFile =
      last->files > 0 ? static_cast<double>(peakKib - baseline->peakKib) * 1024.0 /
                            static_cast<double>(last->files)
                      : 0.0;
  std::printf("\nmedian of the per-round ratios engine/du: %.2f   (bar 2.0, goal 1.0)\n",
              medianRatio);
  std::printf("engine peak memory: %.1f MiB, baseline %.1f MiB -> %.1f bytes per file found"
              "   (bar 150, goal 40)\n",
              Mib(peakKib), Mib(baseline->peakKib), bytesPerFile);
  std::printf("du -s --apparent-size -b: %s bytes (folders' own sizes included)\n\n",
              duBytes.constData());

  const bool correct = CheckResults(*last, tree.totals, blockSize);
  const bool withinBar = medianRatio <= 2.0 && bytesPerFile <= 150.0;
  std::printf("\nresults %s; %s the bar (2.0 x du, 150 bytes per file)\n",
              correct ? "correct" : "WRONG", withinBar ? "within" : "OUTSIDE");
  return correct ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Times the analysis run against du -s --apparent-size -b on a generated tree."));
  parser.addHelpOption();
  const QCommandLineOption filesOption(QStringLiteral("files"),
                                       QStringLiteral("Files in the tree (default 200000)."),
                                       QStringLiteral("n"), QStringLiteral("200000"));
  const QCommandLineOption foldersOption(QStringLiteral("folders"),
                                         QStringLiteral("Folders in the tree (default files/20)."),
                                         QStringLiteral("n"));
  const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                        QStringLiteral("Timed rounds of each (default 5)."),
                                        QStringLiteral("n"), QStringLiteral("5"));
  const QCommandLineOption dirOption(
      QStringLiteral("dir"),
      QStringLiteral("Where the tree is kept (default /tmp/clustomat-bench-<files>)."),
      QStringLiteral("path"));
  QCommandLineOption childOption(QStringLiteral("engine-child"));
  childOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({filesOption, foldersOption, roundsOption, dirOption, childOption});
  parser.process(app);

  if (parser.isSet(childOption)) return bench::RunEngineChild();
  try {
    return RunBench(parser, filesOption, foldersOption, roundsOption, dirOption);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "clustomat_bench: %s\n", error.what());
    return 1;
  }
}
