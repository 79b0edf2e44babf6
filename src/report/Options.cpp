/*
 * Turns the command line into an Options value and checks it. ParseArguments walks the arguments
 * once through ArgumentReader, which hands out values given alone or after '='. It parses each
 * value with ParseScaled, ParseClusterSize, ParseSizes or ParseVolumeSize, and records in a set
 * which options were seen, so repeats and options that do not go with --merge are caught. Checks
 * between options run only after the whole loop, so argument order does not affect them.
 * LoadExcludeFiles is a later, separate step that reads the collected --exclude-from files into
 * the same pattern list.
 */
#include "report/Options.h"

#include "report/Messages.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <set>

namespace report {

namespace {

using messages::Pick;
using messages::Quoted;

// A whole number of `unit`s given as digits with one of `suffixes`
// (powers of 1024 from K on), either case; nothing when it is no number or
// leaves 64 bits.
std::optional<std::uint64_t> ParseScaled(const QString& item, const char* suffixes) {
  // The unit grows by 1024 for each suffix passed over and stops at the one that matches; with no
  // match it drops back to 1. With "KM", "4K" gives 4 × 1024 = 4096, and "1M" passes K (1024) and
  // matches M (1048576). "512" matches nothing and stays 512. The last character is upper-cased
  // before matching, so suffix strings must be upper case.
  QString digits = item;
  std::uint64_t unit = 1;
  const QChar last = digits.isEmpty() ? QChar() : digits.back().toUpper();
  for (const char* s = suffixes; *s != '\0'; ++s) {
    unit *= 1024;
    if (last == QLatin1Char(*s)) {
      digits.chop(1);
      break;
    }
    if (s[1] == '\0') unit = 1;
  }
  // Digits only: no sign, blank, fraction or base prefix slips through.
  if (digits.isEmpty() || digits.size() > 19) return std::nullopt;
  // Nineteen digits always fit in 64 bits, so toULongLong cannot overflow. A unit letter that is
  // not a listed suffix, such as the B of "4KB", stays in the digits and fails here.
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  const std::uint64_t number = digits.toULongLong();
  // The limit is the signed 64-bit maximum divided by the unit, so the product never exceeds it.
  // "8P" = 2^53 passes, while "8192P" would reach 2^63 and is refused.
  if (number > std::numeric_limits<std::int64_t>::max() / unit) return std::nullopt;
  return number * unit;
}

// One cluster size: a multiple of 512 up to kMaxClusterBytes; nothing with
// `error` set otherwise. `option` names the option in the message.
std::optional<std::uint64_t> ParseClusterSize(const QString& option, const QString& item,
                                              QString& error) {
  // Only K and M are suffixes here, so "1G" fails with the not-a-size message even though it
  // equals the 1024M limit.
  const std::optional<std::uint64_t> size = ParseScaled(item, "KM");
  if (!size) {
    error = Pick("%1: %2 ist keine Größe (Beispiele: 512, 4K, 1M)",
                 "%1: %2 is not a size (examples: 512, 4K, 1M)")
                .arg(option, Quoted(item));
    return std::nullopt;
  }
  // Zero passes ParseScaled and is refused here. "1000" fails as no multiple of 512, while "1536"
  // passes.
  if (*size == 0 || *size % 512 != 0 || *size > kMaxClusterBytes) {
    error = Pick("%1: %2 ist kein Vielfaches von 512 Byte zwischen 512 und 1024M",
                 "%1: %2 is not a multiple of 512 bytes from 512 to 1024M")
                .arg(option, Quoted(item));
    return std::nullopt;
  }
  return size;
}

// Walks the arguments, handing out option values.
class ArgumentReader {
 public:
  // Only a reference to the list is kept, so the list must outlive the reader.
  explicit ArgumentReader(const QStringList& arguments) : arguments_(arguments) {}

  bool AtEnd() const { return next_ >= arguments_.size(); }
  // Callers check AtEnd first. The index only moves forward, so each argument is handed out once.
  const QString& Take() { return arguments_[next_++]; }

  // Whether `argument` is the option `name`, alone or as "name=value"; the
  // value then lands in `value` (taken from the next argument when alone).
  // A missing value sets `error`.
  bool Valued(const QString& argument, const char* name, QString& value, QString& error) {
    const QString option = QString::fromLatin1(name);
    // When the option stands alone, the next argument is taken whatever it looks like, so "--top
    // --json" makes "--json" the value of --top. A missing value still returns true, so the caller
    // stops trying other options and sees `error`.
    if (argument == option) {
      if (AtEnd()) {
        error = Pick("%1 verlangt einen Wert", "%1 needs a value").arg(option);
        return true;
      }
      value = Take();
      return true;
    }
    // Requiring the '=' keeps "--exclude" from matching "--exclude-from". "--sizes=" yields an
    // empty value.
    if (argument.startsWith(option + u'=')) {
      value = argument.mid(option.size() + 1);
      return true;
    }
    return false;
  }

 private:
  const QStringList& arguments_;
  qsizetype next_ = 0;
};

// Whether `argument` is the short option `name` with its value attached,
// as "-oFILE" (the value then lands in `value`).
bool AttachedShortValue(const QString& argument, const char* name, QString& value) {
  const QString option = QString::fromLatin1(name);
  // At least one character must follow, so a bare "-o" is left to Valued; "-ofile.txt" gives
  // "file.txt".
  if (argument.size() <= option.size() || !argument.startsWith(option)) return false;
  value = argument.mid(option.size());
  return true;
}

}  // namespace

std::vector<std::uint64_t> WindowClusterSizes() {
  // Seven sizes, doubling from 512 to 32768, in ascending order; the help names this range as the
  // one used without --sizes.
  return {512, 1024, 2048, 4096, 8192, 16384, 32768};
}

std::optional<std::vector<std::uint64_t>> ParseSizes(const QString& list, QString& error) {
  std::vector<std::uint64_t> sizes;
  const QString option = QStringLiteral("--sizes");
  // Each item is trimmed, so "4K, 8K" is accepted. An empty item, as from ",," or a trailing
  // comma, is refused.
  for (const QString& raw : list.split(u',')) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) {
      error = Pick("--sizes: leerer Eintrag in %1", "--sizes: empty entry in %1").arg(Quoted(list));
      return std::nullopt;
    }
    const std::optional<std::uint64_t> size = ParseClusterSize(option, item, error);
    if (!size) return std::nullopt;
    // Duplicates are compared after scaling, so "4K,4096" is refused, and the message quotes the
    // later item.
    if (std::find(sizes.begin(), sizes.end(), *size) != sizes.end()) {
      error = Pick("--sizes: %1 steht doppelt in der Liste",
                   "--sizes: %1 is given more than once")
                  .arg(Quoted(item));
      return std::nullopt;
    }
    sizes.push_back(*size);
  }
  // The result is ascending whatever the order given: "64K,4K" gives 4096, 65536.
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

std::optional<std::uint64_t> ParseVolumeSize(const QString& text) {
  // Suffixes run up to P, so "64G" is 64 × 2^30. `error` is not set here; the caller words the
  // message.
  const std::optional<std::uint64_t> size = ParseScaled(text, "KMGTP");
  if (!size || *size == 0) return std::nullopt;
  return size;
}

std::optional<Options> ParseArguments(const QStringList& arguments, QString& error) {
  Options options;
  bool jsonSeen = false;
  bool csvSeen = false;
  bool optionsEnded = false;
  // Options that take one value, and flags that shape a walk, as given.
  std::set<QString> given;
  ArgumentReader reader(arguments);
  while (!reader.AtEnd()) {
    const QString& argument = reader.Take();
    // A target is any argument that does not start with '-', the lone "-", or any argument after
    // "--". The first "--" itself falls through to the check below and only ends the options; a
    // later one is a target.
    if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
      options.targets.append(argument);
      continue;
    }
    QString value;
    // Records an option the first time it is seen; a repeat sets `error` and returns false. The
    // --exclude options and the flags are put into `given` directly, so they may repeat.
    const auto once = [&](const char* name) {
      if (given.insert(QString::fromLatin1(name)).second) return true;
      error = Pick("%1 ist mehrfach angegeben", "%1 is given more than once")
                  .arg(QString::fromLatin1(name));
      return false;
    };
    if (argument == u"--") {
      optionsEnded = true;
    } else if (reader.Valued(argument, "--sizes", value, error)) {
      // A missing value is checked before the repeat, so its message wins when both apply.
      if (!error.isEmpty() || !once("--sizes")) return std::nullopt;
      std::optional<std::vector<std::uint64_t>> sizes = ParseSizes(value, error);
      if (!sizes) return std::nullopt;
      options.clusterSizes = std::move(*sizes);
    } else if (reader.Valued(argument, "--top", value, error)) {
      if (!error.isEmpty() || !once("--top")) return std::nullopt;
      // No suffixes are allowed, so only plain digits count: "10" passes, "1K" does not.
      const std::optional<std::uint64_t> count = ParseScaled(value, "");
      if (!count || *count == 0 || *count > kMaxTopFolders) {
        error = Pick("--top: '%1' ist keine Anzahl von 1 bis %2",
                     "--top: '%1' is not a count from 1 to %2")
                    .arg(value)
                    .arg(kMaxTopFolders);
        return std::nullopt;
      }
      options.topFolders = static_cast<int>(*count);
    } else if (reader.Valued(argument, "--at", value, error)) {
      if (!error.isEmpty() || !once("--at")) return std::nullopt;
      const std::optional<std::uint64_t> size =
          ParseClusterSize(QStringLiteral("--at"), value.trimmed(), error);
      if (!size) return std::nullopt;
      options.topClusterBytes = *size;
    } else if (reader.Valued(argument, "--advise", value, error)) {
      if (!error.isEmpty() || !once("--advise")) return std::nullopt;
      options.advise = ParseFileSystem(value);
      if (!options.advise) {
        error = Pick("--advise: '%1' ist keines von fat32, exfat, ntfs, ext4",
                     "--advise: '%1' is none of fat32, exfat, ntfs, ext4")
                    .arg(value);
        return std::nullopt;
      }
    } else if (reader.Valued(argument, "--volume-size", value, error)) {
      if (!error.isEmpty() || !once("--volume-size")) return std::nullopt;
      const std::optional<std::uint64_t> size = ParseVolumeSize(value);
      if (!size) {
        error = Pick("--volume-size: '%1' ist keine Größe (Beispiele: 64G, 2T, 500M)",
                     "--volume-size: '%1' is not a size (examples: 64G, 2T, 500M)")
                    .arg(value);
        return std::nullopt;
      }
      options.volumeBytes = *size;
    } else if (reader.Valued(argument, "--from", value, error)) {
      if (!error.isEmpty() || !once("--from")) return std::nullopt;
      // Only an empty value, as from "--from=", is refused; "-" passes as a name.
      if (value.isEmpty()) {
        error = Pick("--from verlangt eine Datei oder -", "--from needs a file or -");
        return std::nullopt;
      }
      options.listing = value;
    } else if (reader.Valued(argument, "-o", value, error) ||
               reader.Valued(argument, "--output", value, error) ||
               AttachedShortValue(argument, "-o", value)) {
      // Valued is tried before AttachedShortValue, so "-o=out" names "out" rather than "=out". The
      // short and long forms share the key "-o", so "-o a --output b" counts as a repeat.
      if (!error.isEmpty() || !once("-o")) return std::nullopt;
      if (value.isEmpty() || value == u"-") {
        error = Pick("-o verlangt einen Dateinamen", "-o needs a file name");
        return std::nullopt;
      }
      options.outputFile = value;
    } else if (reader.Valued(argument, "--exclude", value, error)) {
      if (!error.isEmpty()) return std::nullopt;
      if (value.isEmpty()) {
        error = Pick("--exclude verlangt ein Muster", "--exclude needs a pattern");
        return std::nullopt;
      }
      given.insert(QStringLiteral("--exclude"));
      // A pattern given here is converted to file-name bytes with QFile::encodeName; patterns from
      // --exclude-from files are kept as read.
      options.excludedNames.push_back(QFile::encodeName(value).toStdString());
    } else if (reader.Valued(argument, "--exclude-from", value, error)) {
      if (!error.isEmpty()) return std::nullopt;
      // Files are only recorded here and read later by LoadExcludeFiles. Both exclude forms share
      // the "--exclude" key for the --merge check, and neither is refused when repeated.
      given.insert(QStringLiteral("--exclude"));
      options.excludeFiles.append(value);
    } else if (argument == u"--merge") {
      // --merge is a flag only; with it, the targets are the JSON files to add up.
      options.merge = true;
    } else if (argument == u"--all") {
      given.insert(argument);
      options.includeDotNames = true;
    } else if (argument == u"--one-file-system") {
      // This flag is not put into `given`, so it may go with --merge. The later of it and
      // --cross-mounts wins.
      options.crossMounts = false;
    } else if (argument == u"--cross-mounts") {
      given.insert(argument);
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
  // Sets `error` and returns an empty result. The checks below run in order, and the first that
  // fails gives the message.
  const auto clash = [&](const char* german, const char* english) {
    error = Pick(german, english);
    return std::nullopt;
  };
  if (jsonSeen && csvSeen) {
    return clash("--json und --csv schließen einander aus", "--json and --csv exclude each other");
  }
  // Zero means the option was not given, since --at, --top and --volume-size all refuse a value of
  // zero.
  if (options.topClusterBytes != 0 && options.topFolders == 0) {
    return clash("--at gilt nur mit --top", "--at goes only with --top");
  }
  if (options.volumeBytes != 0 && !options.advise) {
    return clash("--volume-size gilt nur mit --advise", "--volume-size goes only with --advise");
  }
  if (!options.listing.isEmpty() && options.merge) {
    return clash("--from und --merge schließen einander aus",
                 "--from and --merge exclude each other");
  }
  if (!options.listing.isEmpty() && !options.targets.isEmpty()) {
    return clash("--from liest eine Liste statt Ordner: keine ORDNER dazu angeben",
                 "--from reads a listing instead of folders: give no FOLDER with it");
  }
  if (options.merge) {
    if (options.targets.isEmpty()) {
      return clash("--merge verlangt JSON-Dateien dieses Programms",
                   "--merge needs JSON files of this program");
    }
    // The first option in this list that was given is the one named.
    for (const char* walkOnly : {"--sizes", "--top", "--at", "--advise", "--volume-size",
                                 "--exclude", "--all", "--cross-mounts"}) {
      if (given.count(QString::fromLatin1(walkOnly)) != 0) {
        error = Pick("%1 gilt nicht mit --merge: die Zahlen kommen aus den Dateien",
                     "%1 does not apply to --merge: the numbers come from the files")
                    .arg(QString::fromLatin1(walkOnly));
        return std::nullopt;
      }
    }
  }
  if (!options.listing.isEmpty() && options.topFolders != 0 && options.topClusterBytes == 0) {
    return clash("--top mit --from verlangt --at GRÖSSE: eine Liste kennt keine Clustergröße",
                 "--top with --from needs --at SIZE: a listing knows no cluster size");
  }
  if (!options.listing.isEmpty() && options.advise && options.volumeBytes == 0) {
    return clash("--advise mit --from verlangt --volume-size: eine Liste kennt keinen Datenträger",
                 "--advise with --from needs --volume-size: a listing knows no volume");
  }
  return options;
}

bool LoadExcludeFiles(Options& options, QString& error) {
  // Files are read in the order given, and their patterns are appended after those from --exclude.
  // The first file that fails stops the loop, and the patterns of earlier files stay in place.
  for (const QString& name : options.excludeFiles) {
    QFile file(name);
    if (name == u"-" ? !file.open(stdin, QIODevice::ReadOnly)
                     : !file.open(QIODevice::ReadOnly)) {
      error = Pick("--exclude-from: '%1' kann nicht gelesen werden: %2",
                   "--exclude-from: cannot read '%1': %2")
                  .arg(name, file.errorString());
      return false;
    }
    const QByteArray content = file.readAll();
    // readAll does not report failure itself, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError) {
      error = Pick("--exclude-from: '%1' kann nicht gelesen werden: %2",
                   "--exclude-from: cannot read '%1': %2")
                  .arg(name, file.errorString());
      return false;
    }
    for (QByteArray line : content.split('\n')) {
      // A trailing carriage return is dropped, so files with CRLF line ends give the same
      // patterns. Blank lines are skipped, but spaces are kept as part of a pattern.
      if (line.endsWith('\r')) line.chop(1);
      if (!line.isEmpty()) options.excludedNames.push_back(line.toStdString());
    }
  }
  return true;
}

}  // namespace report
