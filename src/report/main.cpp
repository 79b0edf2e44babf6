// clustomat-report: the slack analysis without a window, for terminals and
// scripts.

#include "report/Analyse.h"
#include "report/Listing.h"
#include "report/MachineOutput.h"
#include "report/Merge.h"
#include "report/Messages.h"
#include "report/Options.h"
#include "report/SlowNotice.h"
#include "report/Targets.h"
#include "report/TerminalProgress.h"
#include "report/TextOutput.h"
#include "platform/HostNames.h"
#include "platform/HostPaths.h"
#include "platform/SafeFile.h"
#include "platform/Terminal.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

using report::messages::Pick;

// How long the first touch of a target may take before the user is told.
constexpr std::chrono::seconds kPatience{3};

// 0 means every target was read fully. 1 means output was written but some target or folder was
// left out. 2 covers bad usage, unreadable input, no target analysed, or output that could not be
// delivered.
enum ExitCode : int {
  kComplete = 0,
  kFoldersLeftOut = 1,
  kBadUsageOrNothing = 2,
};

// The write result is not checked here. Deliver catches stream errors on stdout through fflush and
// ferror.
void Write(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void Complain(const QString& text) {
  Write(stderr, QStringLiteral("clustomat-report: ") + text + u'\n');
}

// JSON and CSV return at once. Only text output reaches the part selection below.
QString Output(const report::Options& options, const std::vector<report::Result>& results,
               const std::optional<report::Result>& total) {
  switch (options.format) {
    case report::OutputFormat::kJson:
      return report::JsonOutput(results, total);
    case report::OutputFormat::kCsv:
      return report::CsvOutput(results, total);
    case report::OutputFormat::kText:
      break;
  }
  report::TextParts parts;
  // With --quiet alone, only the report is shown. With the rating option alone, only the verdict
  // is shown. With both, the rows are dropped and the report and verdict are kept.
  if (options.ratingOnly || options.quiet) {
    parts.rows = false;
    parts.report = options.quiet;
    parts.verdict = options.ratingOnly;
  }
  return report::TextOutput(results, parts, total);
}

// Builds one request per target from the same options. This is why --from and the walk analyse
// with identical settings.
report::Request RequestFor(const report::Options& options, const report::Target& target) {
  report::Request request{target, options.clusterSizes, options.includeDotNames,
                          options.crossMounts};
  request.topFolders = options.topFolders;
  request.topClusterBytes = options.topClusterBytes;
  request.advise = options.advise;
  request.volumeBytes = options.volumeBytes;
  request.excludedNames = options.excludedNames;
  return request;
}

// The name of --from's input for a message, with its colon.
QString InputName(const QString& listing) {
  return (listing == u"-" ? Pick("Standardeingabe", "standard input")
                          : report::messages::Quoted(listing)) +
         QStringLiteral(": ");
}

// The listing of --from as a target: the file as given, or standard input.
std::optional<report::Result> FromListing(const report::Options& options) {
  const QString& name = options.listing;
  const bool standardInput = name == u"-";
  // Standard input carries the host path "-" and a translated display name. For a file, the host
  // path is replaced below by its absolute form.
  report::Target target{name, standardInput ? std::string("-") : std::string(),
                        standardInput ? Pick("(Standardeingabe)", "(standard input)") : name};
  std::FILE* input = stdin;
  if (!standardInput) {
    const QByteArray path =
        QByteArray::fromStdString(platform::ArgumentBytes(QFileInfo(name).absoluteFilePath()));
    target.hostPath = path.toStdString();
    // The path is opened as bytes from ArgumentBytes, so a name that is not UTF-8 still reaches
    // the system unchanged. On glibc, the "e" mode asks for close-on-exec.
    input = std::fopen(path.constData(), "rbe");
    if (input == nullptr) {
      Complain(report::messages::CannotRead(platform::ArgumentBytes(name),
                                           report::messages::Reason(errno)));
      return std::nullopt;
    }
  }
  try {
    report::Result result = report::AnalyseListing(RequestFor(options, target), input);
    // Standard input is never closed. A file is closed on both the success path and the
    // ListingError path.
    if (!standardInput) std::fclose(input);
    return result;
  } catch (const report::ListingError& failure) {
    if (!standardInput) std::fclose(input);
    Complain(InputName(name) + failure.Message());
    return std::nullopt;
  }
}

// The earlier outputs of --merge, every target of each in order.
std::optional<std::vector<report::Result>> FromOutputs(const report::Options& options) {
  std::vector<report::Result> results;
  for (const QString& name : options.targets) {
    QFile file(name);
    // "-" reads the earlier output from standard input. Any other name is opened as a file.
    const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : file.open(QIODevice::ReadOnly);
    const QByteArray content = opened ? file.readAll() : QByteArray();
    // The first unreadable or malformed input ends the whole merge with no partial result. Run
    // then returns 2.
    if (!opened || file.error() != QFileDevice::NoError) {
      Complain(report::messages::CannotRead(platform::ArgumentBytes(name), file.errorString()));
      return std::nullopt;
    }
    QString error;
    std::optional<std::vector<report::Result>> read = report::ReadJsonOutput(content, error);
    if (!read) {
      Complain(report::messages::Quoted(name) + QStringLiteral(": ") + error);
      return std::nullopt;
    }
    // Results from all inputs are joined in argument order, and each input's own order is kept.
    for (report::Result& result : *read) results.push_back(std::move(result));
  }
  return results;
}

// Writes the output where -o says, or to standard output. A full disk or a
// closed pipe must not pass for a complete result; a file is replaced only
// by a complete one.
bool Deliver(const report::Options& options, const QString& output) {
  if (!options.outputFile.isEmpty()) {
    // The -o name is made absolute and passed as bytes, so a relative name resolves against the
    // current folder.
    const std::string path =
        platform::ArgumentBytes(QFileInfo(options.outputFile).absoluteFilePath());
    const platform::WriteOutcome outcome =
        platform::ReplaceFile(path, output.toUtf8(), platform::kOrdinaryFileMode);
    if (outcome.Succeeded()) return true;
    Complain(Pick("'%1' kann nicht geschrieben werden: %2", "cannot write '%1': %2")
                 .arg(options.outputFile, report::messages::Reason(outcome.error)));
    return false;
  }
  Write(stdout, output);
  // Buffered bytes may fail only at flush time, for example on a full disk or a closed pipe. That
  // is why the flush result and the error flag are both checked.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(Pick("Die Ausgabe konnte nicht geschrieben werden", "cannot write the output"));
    return false;
  }
  return true;
}

// Walks every target; false when none could be analysed.
bool Walk(const report::Options& options, std::vector<report::Result>& results,
          bool& incomplete) {
  QString error;
  std::unique_ptr<report::ProgressSink> progress;
  // Progress goes to stderr only when it is a terminal and --quiet is not set. Otherwise
  // NoProgress is used, so Analyse always has a sink to report to.
  if (!options.quiet && platform::IsTerminal(stderr)) {
    progress = std::make_unique<report::TerminalProgress>(stderr);
  } else {
    progress = std::make_unique<report::NoProgress>();
  }

  QStringList targets = options.targets;
  if (targets.isEmpty()) {
    // With no targets given, the current folder is walked. If it cannot be determined, "." is used
    // instead.
    const std::string current = platform::CurrentFolder();
    targets.append(current.empty() ? QStringLiteral(".") : platform::ArgumentText(current));
  }
  for (const QString& argument : targets) {
    std::optional<report::Target> target;
    {
      // The first touch of the target's volume: one that never answers
      // would otherwise leave the user before a silent terminal.
      const report::SlowNotice notice(
          stderr,
          QStringLiteral("clustomat-report: ") +
              Pick("%1 antwortet nicht; das Programm wartet weiter (Strg+C beendet es)",
                   "%1 does not answer; still waiting (Ctrl+C ends the program)")
                  .arg(report::messages::Quoted(argument)),
          kPatience);
      // The notice lives only inside this block, so its wait covers ResolveTarget alone and not
      // the analysis that follows.
      target = report::ResolveTarget(argument, error);
    }
    if (!target) {
      Complain(error);
      // A target that fails is reported and skipped. The remaining targets are still walked, and
      // the run ends with exit code 1.
      incomplete = true;
      continue;
    }
    try {
      results.push_back(report::Analyse(RequestFor(options, *target), *progress));
    } catch (const report::AnalyseError& failure) {
      Complain(report::messages::CannotRead(failure.HostPath(), failure.Reason()));
      incomplete = true;
      continue;
    }
    // Folders the analysis could not read are reported one by one, but the result itself is kept.
    for (const report::LeftOutFolder& folder : results.back().leftOut) {
      Complain(report::messages::CannotRead(folder.hostPath,
                                              report::messages::ReasonText(folder.reason)));
      incomplete = true;
    }
  }
  // One analysed target is enough for output, even if all the others failed.
  return !results.empty();
}

int Run(const QStringList& arguments) {
  QString error;
  const std::optional<report::Options> options = report::ParseArguments(arguments, error);
  if (!options) {
    Complain(error);
    Write(stderr, report::messages::TryHelp() + u'\n');
    // An argument error is followed by the hint to --help, and the run exits with code 2.
    return kBadUsageOrNothing;
  }
  if (options->help) {
    Write(stdout, report::messages::Help());
    return kComplete;
  }
  if (options->version) {
    Write(stdout, QStringLiteral("clustomat-report ") + QZSAMMLUNG2DIVFU::AppVersionText(1) + u'\n');
    return kComplete;
  }

  // A mutable copy is needed because LoadExcludeFiles adds to the options.
  report::Options settings = *options;
  if (!report::LoadExcludeFiles(settings, error)) {
    Complain(error);
    return kBadUsageOrNothing;
  }

  std::vector<report::Result> results;
  bool incomplete = false;
  // When both --merge and --from are set, --merge is checked first and takes precedence.
  if (settings.merge || !settings.listing.isEmpty()) {
    if (settings.merge) {
      std::optional<std::vector<report::Result>> read = FromOutputs(settings);
      if (!read) return kBadUsageOrNothing;
      results = std::move(*read);
    } else {
      std::optional<report::Result> read = FromListing(settings);
      if (!read) return kBadUsageOrNothing;
      results.push_back(std::move(*read));
    }
    for (const report::Result& result : results) {
      for (const report::LeftOutFolder& folder : result.leftOut) {
        Complain(report::messages::CannotRead(folder.hostPath,
                                              report::messages::ReasonText(folder.reason)));
        incomplete = true;
      }
      for (const QString& note : result.notes) {
        // Notes are prefixed with the input name only for --from. Merged notes are printed bare.
        Complain((settings.listing.isEmpty() ? QString() : InputName(settings.listing)) + note);
      }
    }
  } else if (!Walk(settings, results, incomplete)) {
    return kBadUsageOrNothing;
  }
  std::optional<report::Result> total;
  // A total is added for two or more results, and always for --merge, even when only one result
  // was merged.
  if (results.size() > 1 || settings.merge) total = report::SumResults(results);
  // Failed delivery gives exit code 2 even after a complete analysis.
  if (!Deliver(settings, Output(settings, results, total))) return kBadUsageOrNothing;
  return incomplete ? kFoldersLeftOut : kComplete;
}


}  // namespace

int main(int argc, char** argv) {
  // Before Qt or the walk start a thread: SIGTERM and Ctrl+C end the
  // program at once, without a temporary file of -o left behind.
  platform::EndAtOnceOnTermination();
  QCoreApplication app(argc, argv);
  // Qt's own list decodes the arguments as UTF-8 and would lose a folder
  // name that is not.
  QStringList arguments;
  // Index 0 is skipped because it holds the program's own name.
  for (int i = 1; i < argc; ++i) arguments.append(platform::ArgumentText(argv[i]));
  return Run(arguments);
}
