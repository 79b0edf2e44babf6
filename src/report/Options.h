#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace report {

// The largest cluster size --sizes accepts: 1 GiB.
inline constexpr std::uint64_t kMaxClusterBytes = std::uint64_t{1} << 30;

// The seven cluster sizes of the window, 512 bytes to 32 KB.
std::vector<std::uint64_t> WindowClusterSizes();

enum class OutputFormat { kText, kJson, kCsv };

// What the command line asks for.
struct Options {
  // Folders and drives as given; empty means the current folder.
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
};

// Parses a --sizes list: sizes separated by commas, each a whole number of
// bytes with an optional suffix K (2^10) or M (2^20), either case, a
// multiple of 512 from 512 to kMaxClusterBytes, none twice. Returns the
// sizes in ascending order, or nothing with `error` set to a message for
// the user.
std::optional<std::vector<std::uint64_t>> ParseSizes(const QString& list, QString& error);

// Parses the arguments after the program name. Options and targets may be
// mixed; "--" ends the options. A later --one-file-system or --cross-mounts
// overrides an earlier one. Returns nothing with `error` set to a message
// for the user on an unknown option, a missing or bad value, or --json with
// --csv.
std::optional<Options> ParseArguments(const QStringList& arguments, QString& error);

}  // namespace report
