#include "report/Options.h"

#include "report/Messages.h"

#include <algorithm>

namespace report {

namespace {

using messages::Pick;
using messages::Quoted;

// One item of a --sizes list in bytes; nothing when it is no number.
std::optional<std::uint64_t> ParseSize(const QString& item) {
  QString digits = item;
  std::uint64_t unit = 1;
  const QChar suffix = digits.isEmpty() ? QChar() : digits.back().toUpper();
  if (suffix == u'K' || suffix == u'M') {
    unit = suffix == u'K' ? 1024 : 1024 * 1024;
    digits.chop(1);
  }
  // Digits only: no sign, blank, fraction or base prefix slips through.
  if (digits.isEmpty() || digits.size() > 12) return std::nullopt;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  return digits.toULongLong() * unit;
}

}  // namespace

std::vector<std::uint64_t> WindowClusterSizes() {
  return {512, 1024, 2048, 4096, 8192, 16384, 32768};
}

std::optional<std::vector<std::uint64_t>> ParseSizes(const QString& list, QString& error) {
  std::vector<std::uint64_t> sizes;
  for (const QString& raw : list.split(u',')) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) {
      error = Pick("--sizes: leerer Eintrag in %1", "--sizes: empty entry in %1")
                  .arg(Quoted(list));
      return std::nullopt;
    }
    const std::optional<std::uint64_t> parsed = ParseSize(item);
    if (!parsed) {
      error = Pick("--sizes: %1 ist keine Größe (Beispiele: 512, 4K, 1M)",
                   "--sizes: %1 is not a size (examples: 512, 4K, 1M)")
                  .arg(Quoted(item));
      return std::nullopt;
    }
    const std::uint64_t size = *parsed;
    if (size == 0 || size % 512 != 0 || size > kMaxClusterBytes) {
      error = Pick("--sizes: %1 ist kein Vielfaches von 512 Byte zwischen 512 und 1024M",
                   "--sizes: %1 is not a multiple of 512 bytes from 512 to 1024M")
                  .arg(Quoted(item));
      return std::nullopt;
    }
    if (std::find(sizes.begin(), sizes.end(), size) != sizes.end()) {
      error = Pick("--sizes: %1 steht doppelt in der Liste",
                   "--sizes: %1 is given more than once")
                  .arg(Quoted(item));
      return std::nullopt;
    }
    sizes.push_back(size);
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

std::optional<Options> ParseArguments(const QStringList& arguments, QString& error) {
  Options options;
  bool jsonSeen = false;
  bool csvSeen = false;
  bool optionsEnded = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
      options.targets.append(argument);
      continue;
    }
    if (argument == u"--") {
      optionsEnded = true;
    } else if (argument == u"--sizes" || argument.startsWith(u"--sizes=")) {
      QString list;
      if (argument == u"--sizes") {
        if (i + 1 >= arguments.size()) {
          error = Pick("--sizes verlangt eine Liste von Größen",
                       "--sizes needs a list of sizes");
          return std::nullopt;
        }
        list = arguments[++i];
      } else {
        list = argument.mid(8);
      }
      std::optional<std::vector<std::uint64_t>> sizes = ParseSizes(list, error);
      if (!sizes) return std::nullopt;
      options.clusterSizes = std::move(*sizes);
    } else if (argument == u"--all") {
      options.includeDotNames = true;
    } else if (argument == u"--one-file-system") {
      options.crossMounts = false;
    } else if (argument == u"--cross-mounts") {
      options.crossMounts = true;
    } else if (argument == u"--rating") {
      options.ratingOnly = true;
    } else if (argument == u"--quiet") {
      options.quiet = true;
    } else if (argument == u"--json") {
      jsonSeen = true;
      options.format = OutputFormat::kJson;
    } else if (argument == u"--csv") {
      csvSeen = true;
      options.format = OutputFormat::kCsv;
    } else if (argument == u"--help" || argument == u"-h") {
      options.help = true;
    } else if (argument == u"--version") {
      options.version = true;
    } else {
      error = Pick("unbekannte Option %1", "unknown option %1").arg(Quoted(argument));
      return std::nullopt;
    }
  }
  if (jsonSeen && csvSeen) {
    error = Pick("--json und --csv schließen einander aus", "--json and --csv exclude each other");
    return std::nullopt;
  }
  return options;
}

}  // namespace report
