// Listings from other tools: a plain list of sizes, or the JSON export of a
// disk-usage browser. Both are read as a stream, so a listing of a file
// system far too big for this machine to walk costs only its reading.

#include "report/Listing.h"

#include "platform/HostNames.h"
#include "report/Accumulator.h"
#include "report/ByteReader.h"
#include "report/ExportListing.h"
#include "report/JsonReader.h"
#include "report/Messages.h"

#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace report {

namespace {

using messages::Pick;

constexpr std::uint64_t kLargestLength = std::numeric_limits<std::int64_t>::max();
// A line of a plain listing is a few numbers; a longer one is kept only
// this far, for its message.
constexpr std::size_t kLongestLine = 200;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line, split at blanks.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
}

// A whole number of decimal digits; nothing for anything else, `tooLarge`
// set when it is digits beyond kLargestLength.
std::optional<std::uint64_t> ParseNumber(std::string_view text, bool& tooLarge) {
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (number > (kLargestLength - digit) / 10) {
      tooLarge = true;
      return std::nullopt;
    }
    number = number * 10 + digit;
  }
  return number;
}

// Lines of "SIZE", or "SIZE LINKS ID" (find's -printf '%s %n %D:%i\n'): a
// file with more than one link counts once per ID. Blanks around the
// fields and CRs at the line's end are allowed.
void ReadPlain(ByteReader& reader, Accumulator& totals, std::int64_t& found) {
  std::set<std::string> linked;
  std::string line;
  std::vector<std::string_view> fields;
  bool longer = false;
  for (std::int64_t number = reader.Line(); reader.TakeLine(line, kLongestLine, longer);
       number = reader.Line()) {
    std::string_view content = line;
    while (!content.empty() && (content.back() == '\r' || IsBlank(content.back()))) {
      content.remove_suffix(1);
    }
    SplitFields(content, fields);
    bool tooLarge = false;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> links;
    if (!longer && (fields.size() == 1 || fields.size() == 3)) {
      length = ParseNumber(fields[0], tooLarge);
      if (fields.size() == 3) links = ParseNumber(fields[1], tooLarge);
    }
    if (tooLarge) {
      throw ListingError(number, Pick("Zeile %1: die Zahl ist größer als 2^63 - 1",
                                      "line %1: the number is above 2^63 - 1")
                                     .arg(number));
    }
    if (fields.empty() && !longer) {
      throw ListingError(number, Pick("Zeile %1 ist leer", "line %1 is empty").arg(number));
    }
    if (!length || (fields.size() == 3 && !links)) {
      // The line as it came, escaped as names are, so that no control
      // character of it reaches the terminal.
      const QString quoted =
          platform::HostPathText(content, platform::PathQuoting::kAlways) +
          (longer ? QStringLiteral("...") : QString());
      throw ListingError(number, Pick("Zeile %1: %2 ist keine Größe in Byte (eine Zahl je Zeile, "
                                      "oder Größe, Zahl der Links und Kennung)",
                                      "line %1: %2 is not a size in bytes (one number a line, or "
                                      "size, number of links and identity)")
                                     .arg(number)
                                     .arg(quoted));
    }
    ++found;
    if (links && *links > 1 && !linked.insert(std::string(fields[2])).second) continue;
    totals.AddFile(static_cast<std::int64_t>(*length), 0);
  }
}

// Skips a UTF-8 byte-order mark at the start, which editors on other
// systems put before text. Its bytes start no listing or export.
void SkipByteOrderMark(ByteReader& reader) {
  for (const int c : {0xEF, 0xBB, 0xBF}) {
    if (reader.Peek() != c) return;
    reader.Get();
  }
}

Result Analyse(ByteReader& reader, const Request& request) {
  SkipByteOrderMark(reader);
  int first = reader.Peek();
  while (first == ' ' || first == '\t' || first == '\r' || first == '\n') {
    reader.Get();
    first = reader.Peek();
  }
  if (first == 0x1F || first == 0x28) {
    throw ListingError(0, Pick("Die Liste ist komprimiert: erst entpacken (zstd -d, gzip -d)",
                               "the listing is compressed: unpack it first (zstd -d, gzip -d)"));
  }
  const bool isExport = first == '[';
  if (!isExport && (request.topFolders != 0 || !request.excludedNames.empty())) {
    throw ListingError(0, Pick("Eine Liste von Größen nennt keine Ordner und Namen: --top und "
                               "--exclude verlangen einen Export von ncdu oder gdu",
                               "a list of sizes names no folders or names: --top and --exclude "
                               "need an export of ncdu or gdu"));
  }
  Result result;
  result.target = request.target;
  Accumulator totals(request, 0, request.volumeBytes,
                     isExport ? Tally::RealBytes::kMeasured : Tally::RealBytes::kUnknown);
  if (isExport) {
    try {
      ReadExport(reader, request, totals, result);
    } catch (const JsonError& error) {
      throw ListingError(error.Line(),
                         Pick("Zeile %1, Spalte %2: kein gültiger Export (JSON von ncdu oder gdu): "
                              "%3",
                              "line %1, column %2: not a valid export (JSON of ncdu or gdu): %3")
                             .arg(error.Line())
                             .arg(error.Column())
                             .arg(error.Message()));
    }
  } else {
    ReadPlain(reader, totals, result.found);
    if (result.found == 0) {
      result.notes.push_back(Pick("Die Liste ist leer: keine Dateien",
                                  "the listing is empty: no files"));
    }
  }
  const std::int64_t found = result.found;
  totals.MoveInto(result, isExport);
  result.found = found;
  return result;
}

}  // namespace

Result AnalyseListing(const Request& request, std::FILE* input) {
  ByteReader reader(input);
  try {
    return Analyse(reader, request);
  } catch (const ByteReader::ReadFailure& failure) {
    throw ListingError(
        0, Pick("Die Liste konnte nicht gelesen werden: %1", "cannot read the listing: %1")
               .arg(messages::Reason(failure.error)));
  }
}

}  // namespace report
