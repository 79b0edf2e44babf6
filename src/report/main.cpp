// clustomat-report: the slack analysis without a window, for terminals and
// scripts.

#include "report/Analyse.h"
#include "report/MachineOutput.h"
#include "report/Messages.h"
#include "report/Options.h"
#include "report/Targets.h"
#include "report/TerminalProgress.h"
#include "report/TextOutput.h"
#include "platform/HostNames.h"
#include "platform/HostPaths.h"
#include "platform/Terminal.h"
#include "shared/QZSAMMLUNG2DIVFU.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using report::messages::Pick;

enum ExitCode : int {
  kComplete = 0,
  kFoldersLeftOut = 1,
  kBadUsageOrNothing = 2,
};

void Write(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void Complain(const QString& text) {
  Write(stderr, QStringLiteral("clustomat-report: ") + text + u'\n');
}

QString Output(const report::Options& options, const std::vector<report::Result>& results) {
  switch (options.format) {
    case report::OutputFormat::kJson:
      return report::JsonOutput(results);
    case report::OutputFormat::kCsv:
      return report::CsvOutput(results);
    case report::OutputFormat::kText:
      break;
  }
  report::TextParts parts;
  if (options.ratingOnly || options.quiet) {
    parts.rows = false;
    parts.report = options.quiet;
    parts.verdict = options.ratingOnly;
  }
  return report::TextOutput(results, parts);
}

int Run(const QStringList& arguments) {
  QString error;
  const std::optional<report::Options> options = report::ParseArguments(arguments, error);
  if (!options) {
    Complain(error);
    Write(stderr, report::messages::TryHelp() + u'\n');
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

  std::unique_ptr<report::ProgressSink> progress;
  if (!options->quiet && platform::IsTerminal(stderr)) {
    progress = std::make_unique<report::TerminalProgress>(stderr);
  } else {
    progress = std::make_unique<report::NoProgress>();
  }

  QStringList targets = options->targets;
  if (targets.isEmpty()) {
    const std::string current = platform::CurrentFolder();
    targets.append(current.empty() ? QStringLiteral(".") : platform::ArgumentText(current));
  }
  std::vector<report::Result> results;
  bool incomplete = false;
  for (const QString& argument : targets) {
    const std::optional<report::Target> target = report::ResolveTarget(argument, error);
    if (!target) {
      Complain(error);
      incomplete = true;
      continue;
    }
    try {
      results.push_back(report::Analyse(
          {*target, options->clusterSizes, options->includeDotNames, options->crossMounts},
          *progress));
    } catch (const report::AnalyseError& failure) {
      Complain(report::messages::CannotRead(failure.HostPath(), failure.Reason()));
      incomplete = true;
      continue;
    }
    for (const report::LeftOutFolder& folder : results.back().leftOut) {
      Complain(report::messages::CannotRead(folder.hostPath, folder.reason));
      incomplete = true;
    }
  }
  if (results.empty()) return kBadUsageOrNothing;
  Write(stdout, Output(*options, results));
  // A full disk or a closed pipe must not pass for a complete result.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(Pick("Die Ausgabe konnte nicht geschrieben werden", "cannot write the output"));
    return kBadUsageOrNothing;
  }
  return incomplete ? kFoldersLeftOut : kComplete;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Qt's own list decodes the arguments as UTF-8 and would lose a folder
  // name that is not.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(platform::ArgumentText(argv[i]));
  return Run(arguments);
}
