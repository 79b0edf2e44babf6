// Times the program's analysis (its console program) and its window against
// du and a minimal walker of our own, on one core and on several (the
// floor), on one generated tree: whole processes, interleaved rounds, the
// order rotated each round. Not a test: CI does not run it.
//
//   clustomat_bench [--files N] [--folders N] [--rounds N] [--dir PATH]
//                   [--only engine,du,...]

#include "BenchTree.h"
#include "Checks.h"
#include "Conditions.h"
#include "Contenders.h"
#include "Displays.h"
#include "RunFigures.h"

#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Sample {
  // The timed figure: the whole process, or the window's Start to done.
  double ms = 0;
  double processMs = 0;
  // User plus system time of the whole process: less blurred by other load
  // on the machine than wall time.
  double cpuMs = 0;
  // What the window reports from inside: the analysis run, probe included
  // (its Start to done), and the scan and measuring alone; 0 for the
  // others.
  double runMs = 0;
  double scanMs = 0;
  std::int64_t peakKib = 0;
  // The round it was taken in, from 0.
  int round = 0;
};

// The median of `values` (taken by value: it sorts them); 0 for none.
double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One contender's figures over the whole benchmark.
struct Tally {
  bench::Contender contender;
  std::int64_t baselineKib = 0;
  std::vector<Sample> samples;
  std::string lastOutput;
  bool failed = false;

  double Median(double Sample::*figure = &Sample::ms) const {
    std::vector<double> values;
    for (const Sample& sample : samples) values.push_back(sample.*figure);
    return MedianOf(std::move(values));
  }
  std::int64_t PeakKib() const {
    std::int64_t peak = 0;
    for (const Sample& sample : samples) peak = std::max(peak, sample.peakKib);
    return peak;
  }
};

struct Options {
  bench::TreeParameters tree;
  int rounds = 5;
  std::string location;
  std::vector<std::string> only;
  // Rounds with the caches dropped before each run, on the same tree.
  int coldRounds = 5;
  // Rounds on a smaller tree behind a share that delays each request.
  int slowRounds = 3;
  std::int64_t slowFiles = 5000;
  long slowDelayUs = 1000;
};

// The contenders of the cold and slow rounds: the window's drawing is the
// same on any medium.
bool RunsOnEveryMedium(const std::string& name) {
  return name == "engine" || name == "engine-1" || name == "du" || name == "walker" ||
         name == "floor-2" || name == "floor-16";
}

// The floor each set's goals are measured against: two threads of the
// walker where answers come from memory (more only share the processors),
// sixteen requests in flight where they wait for the medium.
constexpr char kWarmFloor[] = "floor-2";
constexpr char kWaitingFloor[] = "floor-16";

// The machine's load, so that a reader can tell a busy machine's figures.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double Mib(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }

// Runs the tally's contender once; on failure prints why and marks it
// failed. Returns the sample of a successful run.
bool RunOnce(Tally& tally, const std::string& root, const std::string& scratch,
             const std::string& launcher, Sample* sample) {
  const bench::ChildResult run = bench::RunContender(tally.contender, root, scratch, launcher);
  if (!run.exited || run.exitCode != 0) {
    std::printf("%s failed (exit code %d):\n%s%s\n", tally.contender.name.c_str(), run.exitCode,
                run.output.c_str(), run.errors.c_str());
    tally.failed = true;
    return false;
  }
  if (sample != nullptr) {
    sample->processMs = run.wallMs;
    sample->cpuMs = run.cpuMs;
    sample->peakKib = run.peakKib;
    if (tally.contender.kind == bench::ContenderKind::kAnalysis) {
      const bench::RunFigures figures = bench::ParseRunFigures(QByteArray::fromStdString(run.output));
      sample->runMs = figures.runMs;
      sample->scanMs = figures.scanAndMeasureMs;
    }
    sample->ms = tally.contender.timedInside ? sample->runMs : run.wallMs;
  }
  tally.lastOutput = run.output;
  return true;
}

// Peak memory above the empty tree's, per file the contender found (du
// names no count: per file of the tree).
double BytesPerFile(const Tally& tally, const bench::TreeTotals& totals) {
  std::int64_t files = bench::FilesFound(tally.contender, tally.lastOutput);
  if (files <= 0) files = totals.allFiles;
  return static_cast<double>(tally.PeakKib() - tally.baselineKib) * 1024.0 /
         static_cast<double>(std::max<std::int64_t>(files, 1));
}

const Tally* Named(const std::vector<Tally>& tallies, const std::string& name) {
  for (const Tally& tally : tallies) {
    if (tally.contender.name == name && !tally.failed && !tally.samples.empty()) return &tally;
  }
  return nullptr;
}

void PrintRatio(const Tally& tally, const Tally* base) {
  if (base == nullptr) {
    std::printf("  %7s", "-");
  } else {
    std::printf("  %7.2f", tally.Median() / base->Median());
  }
}

// An inside figure's median, or "-" where the contender has none.
void PrintInside(const Tally& tally, double Sample::*figure) {
  const double median = tally.Median(figure);
  if (median > 0) {
    std::printf("  %8.1f", median);
  } else {
    std::printf("  %8s", "-");
  }
}

// `floorName`: the contender the /floor column divides by.
void PrintSummary(const std::vector<Tally>& tallies, const bench::TreeTotals& totals,
                  const char* floorName) {
  const Tally* du = Named(tallies, "du");
  const Tally* walker = Named(tallies, "walker");
  const Tally* floor = Named(tallies, floorName);
  std::printf("\n%-14s %9s %9s %9s  %7s  %7s  %7s  %8s  %7s  %8s  %8s  %8s  %10s\n", "contender",
              "median ms", "min", "max", "/du", "/walker", "/floor", "cpu ms", "cpu/du", "run ms",
              "s+m ms", "peak MiB", "B per file");
  for (const Tally& tally : tallies) {
    if (tally.failed || tally.samples.empty()) continue;
    const auto [low, high] = std::minmax_element(
        tally.samples.begin(), tally.samples.end(),
        [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    std::printf("%-14s %9.1f %9.1f %9.1f", tally.contender.name.c_str(), tally.Median(), low->ms,
                high->ms);
    PrintRatio(tally, du);
    PrintRatio(tally, walker);
    PrintRatio(tally, floor);
    std::printf("  %8.1f", tally.Median(&Sample::cpuMs));
    if (du == nullptr) {
      std::printf("  %7s", "-");
    } else {
      std::printf("  %7.2f", tally.Median(&Sample::cpuMs) / du->Median(&Sample::cpuMs));
    }
    PrintInside(tally, &Sample::runMs);
    PrintInside(tally, &Sample::scanMs);
    std::printf("  %8.1f  %10.1f\n", Mib(tally.PeakKib()), BytesPerFile(tally, totals));
  }
  std::printf(
      "\nmedian, min, max: whole processes; the window's from its click on Start to \"Analyse "
      "abgeschlossen\".\n/floor: to %s, the walker on several threads.\ncpu ms: user plus system time of the whole process (the X server's "
      "drawing not included).\nrun ms: the analysis run inside the process, probe included (the "
      "window's Start to done); s+m ms: its scan and measuring alone.\n"
      "B per file: peak resident memory (ru_maxrss of the child) less that of the same "
      "program on an empty tree, per file it found (du: per file in the tree).\n",
      floorName);
}

// The median over the rounds of `a`'s figure over `b`'s in the same round.
// A round runs every contender back to back, so a machine that slows down
// or speeds up between rounds moves both sides of a round's ratio alike,
// where the ratio of the two medians may take them from different rounds.
double PairedRatio(const Tally& a, const Tally& b, double Sample::*aFigure = &Sample::ms,
                   double Sample::*bFigure = &Sample::ms) {
  std::vector<double> ratios;
  for (const Sample& first : a.samples) {
    for (const Sample& second : b.samples) {
      if (first.round == second.round && second.*bFigure > 0) {
        ratios.push_back(first.*aFigure / (second.*bFigure));
      }
    }
  }
  return MedianOf(std::move(ratios));
}

// One goal: the median of the rounds' own ratios decides, the ratio of the
// medians is shown beside it, and `a` over `beside` (when it ran) below:
// du for goals set against the floor, the floor for the others.
void PrintTargetLine(const char* what, const Tally& a, const Tally& b, double target,
                     const Tally* beside, double Sample::*aFigure = &Sample::ms,
                     double Sample::*bFigure = &Sample::ms) {
  const double value = PairedRatio(a, b, aFigure, bFigure);
  std::printf("target  %-34s %6.2f  (at most %.2f) %-7s (ratio of medians %.2f)\n", what, value,
              target, value <= target ? "met" : "NOT MET", a.Median(aFigure) / b.Median(bFigure));
  if (beside != nullptr && beside != &b) {
    std::printf("        %-34s %6.2f\n",
                (a.contender.name + " / " + beside->contender.name).c_str(),
                PairedRatio(a, *beside, aFigure));
  }
}

void PrintTargetLine(const char* what, double value, double target) {
  std::printf("target  %-34s %6.2f  (at most %.2f) %s\n", what, value, target,
              value <= target ? "met" : "NOT MET");
}

// Peak memory varies by a few hundred KiB from run to run of one program
// (thread stacks, the allocator's arenas): on a tree much smaller than this
// that noise, not the files, makes the figure per file.
constexpr int kFewestFilesForMemory = 20000;

void PrintTargets(const std::vector<Tally>& tallies, const bench::TreeTotals& totals) {
  const Tally* du = Named(tallies, "du");
  const Tally* walker = Named(tallies, "walker");
  const Tally* floor = Named(tallies, kWarmFloor);
  const Tally* engine = Named(tallies, "engine");
  if (engine != nullptr && floor != nullptr) {
    PrintTargetLine("engine / floor-2", *engine, *floor, 1.05, du);
  }
  if (const Tally* one = Named(tallies, "engine-1"); du != nullptr && one != nullptr) {
    // One thread against the walker on one core, too.
    PrintTargetLine("engine-1 / du", *one, *du, 1.0, walker);
  }
  if (engine != nullptr && totals.files >= kFewestFilesForMemory) {
    PrintTargetLine("engine bytes per file", BytesPerFile(*engine, totals), 40);
  } else if (engine != nullptr) {
    std::printf("        %-34s %6.2f  (not judged: below %d files a process's own\n"
                "        %-34s         peak moves more than its files weigh)\n",
                "engine bytes per file", BytesPerFile(*engine, totals), kFewestFilesForMemory, "");
  }
  for (const char* window : {"window", "window-x", "window-x-a11y"}) {
    const Tally* tally = Named(tallies, window);
    if (tally == nullptr || engine == nullptr) continue;
    // The window from Start to done against the console program's whole
    // process on the same tree.
    PrintTargetLine((std::string(window) + " / engine").c_str(), *tally, *engine, 1.1, floor);
  }
}

// Runs `rounds` interleaved rounds of every tally on `root`, the order
// turned each round, calling `beforeEach` (when given) before each run.
void RunRounds(std::vector<Tally>& tallies, const std::string& root, const std::string& scratch,
               const std::string& launcher, int rounds, const std::function<void()>& beforeEach) {
  std::printf("\nround  ms per contender (the window: Start to done, process in brackets)\n");
  for (int round = 0; round < rounds; ++round) {
    std::printf("%5d ", round + 1);
    const std::size_t count = tallies.size();
    for (std::size_t step = 0; step < count; ++step) {
      Tally& tally = tallies[(step + static_cast<std::size_t>(round)) % count];
      if (tally.failed) continue;
      if (beforeEach) beforeEach();
      Sample sample;
      sample.round = round;
      if (!RunOnce(tally, root, scratch, launcher, &sample)) continue;
      tally.samples.push_back(sample);
      std::printf(" %s %.1f", tally.contender.name.c_str(), sample.ms);
      if (tally.contender.timedInside) std::printf(" (%.1f)", sample.processMs);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// The tallies of the cold or slow rounds: the contenders that run on every
// medium, each with the baseline its warm rounds found.
std::vector<Tally> OnEveryMedium(const std::vector<Tally>& warm) {
  std::vector<Tally> tallies;
  for (const Tally& each : warm) {
    if (each.failed || !RunsOnEveryMedium(each.contender.name)) continue;
    Tally tally;
    tally.contender = each.contender;
    tally.baselineKib = each.baselineKib;
    tallies.push_back(std::move(tally));
  }
  return tallies;
}

// Checks every tally's last output against the generator; false when one
// failed or is wrong.
bool CheckAll(const std::vector<Tally>& tallies, const bench::Expected& expected) {
  bool correct = true;
  for (const Tally& tally : tallies) {
    correct = !tally.failed && correct;
    if (!tally.failed) {
      correct =
          bench::CheckOutput(tally.contender, tally.lastOutput, expected) && correct;
    }
  }
  return correct;
}

// Ends the cold or slow-share rounds called `set`: the summary, the goal
// for engine / floor-16 and the checks against the generator.
bool Conclude(const std::vector<Tally>& tallies, const bench::Expected& expected, const char* set,
              double goal) {
  PrintSummary(tallies, expected.totals, kWaitingFloor);
  std::printf("\n");
  const Tally* floor = Named(tallies, kWaitingFloor);
  const Tally* engine = Named(tallies, "engine");
  if (floor != nullptr && engine != nullptr) {
    PrintTargetLine((std::string(set) + ": engine / floor-16").c_str(), *engine, *floor, goal,
                    Named(tallies, "du"));
  }
  std::printf("\nchecks against the generator (%s):\n", set);
  return CheckAll(tallies, expected);
}

// The rounds with the caches dropped before each run.
bool RunColdRounds(const Options& options, const std::vector<Tally>& warm,
                   const bench::PreparedTree& tree, const std::string& scratch,
                   const std::string& launcher, const bench::Expected& expected) {
  std::printf("\n=== cold: the caches dropped before each run, %d rounds\n", options.coldRounds);
  std::string problem;
  if (!bench::DropCaches(problem)) {
    std::printf("note      cold rounds skipped: %s\n", problem.c_str());
    return true;
  }
  std::vector<Tally> tallies = OnEveryMedium(warm);
  std::string ignored;
  RunRounds(tallies, tree.root, scratch, launcher, options.coldRounds,
            [&ignored] { bench::DropCaches(ignored); });
  return Conclude(tallies, expected, "cold", 1.3);
}

// The rounds on a smaller tree behind the slow share.
bool RunSlowRounds(const Options& options, const std::vector<Tally>& warm,
                   const std::string& scratch, const std::string& launcher) {
  std::printf("\n=== slow share: every request answered after %ld us, %d rounds\n",
              options.slowDelayUs, options.slowRounds);
  const std::string program =
      QCoreApplication::applicationDirPath().toStdString() + "/clustomat_slowshare";
  if (!bench::IsExecutable(program)) {
    std::printf("note      slow-share rounds skipped: %s not built (libfuse3-dev missing)\n",
                program.c_str());
    return true;
  }
  bench::TreeParameters parameters = options.tree;
  parameters.files = options.slowFiles;
  parameters.folders = std::max<std::int64_t>(1, options.slowFiles / 20);
  // Beside the warm tree, in the folder --dir names.
  const std::string location = options.location + "/slow-" + std::to_string(options.slowFiles);
  const bench::PreparedTree tree = bench::PrepareTree(location, parameters);
  const std::string mountPoint = options.location + "/share";
  const bench::SlowShare share =
      bench::SlowShare::Mount(program, tree.root, mountPoint, options.slowDelayUs);
  if (!share.Running()) {
    std::printf("note      slow-share rounds skipped: the share did not mount (%s)\n",
                share.Problem().c_str());
    return true;
  }
  std::printf("tree      %s behind %s: %lld files in %lld folders\n", tree.root.c_str(),
              mountPoint.c_str(), static_cast<long long>(tree.totals.allFiles),
              static_cast<long long>(parameters.folders));
  std::vector<Tally> tallies = OnEveryMedium(warm);
  RunRounds(tallies, mountPoint, scratch, launcher, options.slowRounds, nullptr);
  return Conclude(tallies, bench::ExpectationsAt(tree, parameters, mountPoint), "slow share", 1.5);
}

int RunBench(const Options& options) {
  std::fprintf(stderr, "preparing the tree in %s ...\n", options.location.c_str());
  const bench::PreparedTree tree = bench::PrepareTree(options.location, options.tree);
  const std::string scratch = options.location + "/scratch";
  const std::string empty = options.location + "/empty";
  const bench::Expected expected = bench::ExpectationsAt(tree, options.tree, tree.root);
  const bench::TreeTotals& totals = tree.totals;
  std::printf("tree      %s: %lld files in %lld folders, %s net, %s\n", tree.root.c_str(),
              static_cast<long long>(totals.allFiles), static_cast<long long>(options.tree.folders),
              QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(totals.allNetBytes)).toUtf8().constData(),
              tree.reused ? "reused" : "built afresh");
  if (!tree.reused) std::printf("          built in %.1f s\n", tree.secondsToBuild);
  std::printf("          outside dot-folders and dot-files: %lld files in %lld folders, %s net\n",
              static_cast<long long>(totals.files), static_cast<long long>(totals.folders),
              QZSAMMLUNG2DIVFU::FormatSize(static_cast<double>(totals.netBytes)).toUtf8().constData());
  std::printf("volume    %s, block size %llu bytes\n",
              expected.mountType.empty() ? "file system unknown" : expected.mountType.c_str(),
              static_cast<unsigned long long>(expected.blockSize));
  std::printf("load      %s (1, 5, 15 min) before the runs\n", LoadAverage().c_str());

  auto wanted = [&options](const char* name) {
    return std::find(options.only.begin(), options.only.end(), name) != options.only.end();
  };
  const bench::Displays displays(wanted("window-x") || wanted("window-x-a11y"),
                                 wanted("window-x-a11y"));
  const std::string binFolder = QCoreApplication::applicationDirPath().toStdString();
  const std::string launcher = binFolder + "/clustomat_launch";
  const bench::ContenderSetting setting{binFolder, displays.Display(), displays.BusAddress()};
  std::vector<std::string> notes = displays.Notes();
  std::vector<Tally> tallies;
  for (bench::Contender& contender : bench::SelectContenders(setting, options.only, notes)) {
    Tally tally;
    tally.contender = std::move(contender);
    tallies.push_back(std::move(tally));
  }
  for (const std::string& note : notes) std::printf("note      %s\n", note.c_str());
  std::printf("\n");
  for (const Tally& tally : tallies) {
    std::printf("%-14s %s\n", tally.contender.name.c_str(), tally.contender.description.c_str());
  }

  std::fprintf(stderr, "baselines on an empty tree and a warm-up run each ...\n");
  for (Tally& tally : tallies) {
    Sample baseline;
    if (RunOnce(tally, empty, scratch, launcher, &baseline)) {
      tally.baselineKib = baseline.peakKib;
    } else {
      // A program may refuse an empty tree; the real one decides.
      std::printf("note      %s: no figure on the empty tree, its bytes per file count its whole "
                  "peak\n", tally.contender.name.c_str());
      tally.failed = false;
    }
    if (!tally.failed) RunOnce(tally, tree.root, scratch, launcher, nullptr);
  }

  RunRounds(tallies, tree.root, scratch, launcher, options.rounds, nullptr);
  std::printf("load      %s after the rounds\n", LoadAverage().c_str());
  PrintSummary(tallies, totals, kWarmFloor);
  std::printf("\n");
  PrintTargets(tallies, totals);

  std::printf("\nchecks against the generator:\n");
  bool correct = CheckAll(tallies, expected);
  if (options.coldRounds > 0) {
    correct = RunColdRounds(options, tallies, tree, scratch, launcher, expected) && correct;
  }
  if (options.slowRounds > 0) {
    correct = RunSlowRounds(options, tallies, scratch, launcher) && correct;
  }
  std::printf("\nresults %s\n", correct ? "correct" : "WRONG");
  return correct ? 0 : 1;
}

// The options, or nothing after a message on stderr when one is invalid.
std::optional<Options> ParseOptions(const QCommandLineParser& parser,
                                    const QCommandLineOption& filesOption,
                                    const QCommandLineOption& foldersOption,
                                    const QCommandLineOption& roundsOption,
                                    const QCommandLineOption& dirOption,
                                    const QCommandLineOption& onlyOption) {
  auto refuse = [](const char* text) -> std::optional<Options> {
    std::fprintf(stderr, "clustomat_bench: %s\n", text);
    return std::nullopt;
  };
  Options options;
  bool valid = true;
  options.tree.files = parser.value(filesOption).toLongLong(&valid);
  if (!valid || options.tree.files < 1) return refuse("--files needs a positive number");
  options.tree.folders = parser.isSet(foldersOption)
                             ? parser.value(foldersOption).toLongLong(&valid)
                             : std::max<std::int64_t>(1, options.tree.files / 20);
  if (!valid || options.tree.folders < 1) return refuse("--folders needs a positive number");
  options.rounds = parser.value(roundsOption).toInt(&valid);
  if (!valid || options.rounds < 1) return refuse("--rounds needs a positive number");
  options.location = parser.isSet(dirOption)
                         ? parser.value(dirOption).toStdString()
                         : "/tmp/clustomat-bench-" + std::to_string(options.tree.files);
  const std::vector<std::string>& known = bench::ContenderNames();
  for (const QString& name : parser.value(onlyOption).split(u',', Qt::SkipEmptyParts)) {
    const std::string wanted = name.trimmed().toStdString();
    if (std::find(known.begin(), known.end(), wanted) == known.end()) {
      return refuse(("unknown contender " + wanted + " for --only").c_str());
    }
    options.only.push_back(wanted);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Times the analysis (the console program) and the window against du -s --apparent-size -b "
      "and a minimal walker on one and on several threads, on a generated tree."));
  parser.addHelpOption();
  std::string names;
  for (const std::string& name : bench::ContenderNames()) names += (names.empty() ? "" : ",") + name;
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
  const QCommandLineOption onlyOption(
      QStringLiteral("only"),
      QStringLiteral("Contenders to run, comma-separated (default all: %1).")
          .arg(QString::fromStdString(names)),
      QStringLiteral("list"), QString::fromStdString(names));
  const QCommandLineOption coldOption(
      QStringLiteral("cold-rounds"),
      QStringLiteral("Rounds with the caches dropped before each run (default 5; needs root)."),
      QStringLiteral("n"), QStringLiteral("5"));
  const QCommandLineOption slowOption(
      QStringLiteral("slow-rounds"),
      QStringLiteral("Rounds behind a slow FUSE share (default 3; needs /dev/fuse)."),
      QStringLiteral("n"), QStringLiteral("3"));
  const QCommandLineOption slowFilesOption(
      QStringLiteral("slow-files"),
      QStringLiteral("Files in the slow share's tree (default 5000)."), QStringLiteral("n"),
      QStringLiteral("5000"));
  const QCommandLineOption delayOption(
      QStringLiteral("slow-delay-us"),
      QStringLiteral("The slow share's delay per request in microseconds (default 1000)."),
      QStringLiteral("n"), QStringLiteral("1000"));
  parser.addOptions({filesOption, foldersOption, roundsOption, dirOption, onlyOption,
                     coldOption, slowOption, slowFilesOption, delayOption});
  parser.process(app);

  const std::optional<Options> options =
      ParseOptions(parser, filesOption, foldersOption, roundsOption, dirOption, onlyOption);
  if (!options) return 2;
  Options all = *options;
  bool valid = true;
  all.coldRounds = parser.value(coldOption).toInt(&valid);
  if (valid) all.slowRounds = parser.value(slowOption).toInt(&valid);
  if (valid) all.slowFiles = parser.value(slowFilesOption).toLongLong(&valid);
  if (valid) all.slowDelayUs = parser.value(delayOption).toLong(&valid);
  if (!valid || all.coldRounds < 0 || all.slowRounds < 0 || all.slowFiles < 1 ||
      all.slowDelayUs < 0) {
    std::fprintf(stderr, "clustomat_bench: the cold and slow options need numbers\n");
    return 2;
  }
  try {
    return RunBench(all);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "clustomat_bench: %s\n", error.what());
    return 1;
  }
}
