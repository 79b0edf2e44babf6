#pragma once

#include "report/Advice.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// The largest cluster size --sizes accepts: 1 GiB.
inline constexpr std::uint64_t kMaxClusterBytes = std::uint64_t{1} << 30;

// The most folders --top lists.
inline constexpr int kMaxTopFolders = 100000;

// The seven cluster sizes of the window, 512 bytes to 32 KB.
std::vector<std::uint64_t> WindowClusterSizes();

enum class OutputFormat { kText, kJson, kCsv };

// What the command line asks for.
struct Options {
  // Folders and drives as given; empty means the current folder. With
  // `merge`, the earlier JSON outputs to add up ("-" standard input).
  QStringList targets;
  std::vector<std::uint64_t> clusterSizes = WindowClusterSizes();
  bool includeDotNames = false;
  bool crossMounts = false;
  // Text output: only the verdict (rating), only the report (quiet); both
  // together print the report, then the verdict.
  bool ratingOnly = false;
  bool quiet = false;
  OutputFormat format = OutputFormat::kText;
  bool help = false;
  bool version = false;
  // --top: how many folders to rank; 0 for no ranking.
  int topFolders = 0;
  // --at: the cluster size to rank at; 0 for the volume's own.
  std::uint64_t topClusterBytes = 0;
  // --advise and --volume-size (0: the target's volume).
  std::optional<FileSystemKind> advise;
  std::uint64_t volumeBytes = 0;
  // --from: a listing to read instead of walking ("-" standard input);
  // empty to walk.
  QString listing;
  // --merge: the targets are earlier JSON outputs to add up.
  bool merge = false;
  // -o: the file to write the output to; empty for standard output.
  QString outputFile;
  // --exclude patterns, host bytes, in the order given.
  std::vector<std::string> excludedNames;
  // --exclude-from files, read by LoadExcludeFiles.
  QStringList excludeFiles;
};

// Parses a --sizes list: sizes separated by commas, each a whole number of
// bytes with an optional suffix K (2^10) or M (2^20), either case, a
// multiple of 512 from 512 to kMaxClusterBytes, none twice. Returns the
// sizes in ascending order, or nothing with `error` set to a message for
// the user.
std::optional<std::vector<std::uint64_t>> ParseSizes(const QString& list, QString& error);

// Parses a volume size: a whole number of bytes with an optional suffix K,
// M, G, T or P (powers of 1024), either case, above 0 and below 2^63.
// Returns nothing for anything else.
std::optional<std::uint64_t> ParseVolumeSize(const QString& text);

// Parses the arguments after the program name. Options and targets may be
// mixed; "--" ends the options. A later --one-file-system or --cross-mounts
// overrides an earlier one; an option that takes one value may not be
// given twice. Returns nothing with `error` set to a message for the user
// on an unknown option, a missing or bad value, an option given twice, or
// options that do not go together (--json with --csv, --at without --top,
// --volume-size without --advise, --from with folders or --merge, --merge
// with options that shape a walk).
std::optional<Options> ParseArguments(const QStringList& arguments, QString& error);

// Appends the patterns of the --exclude-from files of `options` to its
// excludedNames: one per line, empty lines skipped, a CR before the line
// feed dropped. Returns false with `error` set when a file cannot be read.
bool LoadExcludeFiles(Options& options, QString& error);

}  // namespace report
