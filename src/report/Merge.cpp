/*
 * Reads back JSON written by JsonOutput and sums several results into one total. ReadJsonOutput
 * parses the whole document in memory, checks the format name and layout version 2, then
 * OutputReader::TargetOf rebuilds each Result field by field. A missing, mistyped or inconsistent
 * field throws JsonFault, and both JsonFault and JsonError end as an error text with no results.
 * SumResults adds counts and bytes, keeps optional totals only where every input has them, and
 * keeps only cluster sizes present in every input. It merges top folders by path and ranks them
 * again, and sums advice only when all inputs share one advice layout.
 */
#include "report/Merge.h"

#include "report/JsonReader.h"
#include "report/Messages.h"
#include "report/TopFolders.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace report {

namespace {

using messages::Pick;

using Json = JsonValue;

// A fault in an output, naming the field; the reader adds the position.
struct JsonFault {
  // Holds only the message; ReadJsonOutput adds the target's number when the fault lies inside a
  // target.
  QString what;
};

// Reading a parsed output; a missing or mistyped field is a fault naming it.
class OutputReader {
 public:
  [[noreturn]] static void Missing(const char* key) {
    throw JsonFault{Pick("Feld '%1' fehlt oder ist falsch", "field '%1' is missing or wrong")
                        .arg(QLatin1StringView(key))};
  }

  // A field of the wrong kind is reported the same as a missing one; "files": "3", a string, fails
  // as missing.
  static const Json& Field(const Json& object, const char* key, Json::Kind kind) {
    const Json* value = object.Find(key);
    if (value == nullptr || value->kind != kind) Missing(key);
    return *value;
  }

  [[noreturn]] static void Impossible(const char* key, std::uint64_t clusterBytes,
                                      const QString& what) {
    throw JsonFault{Pick("Feld '%1' bei %2 Byte je Cluster: %3",
                         "field '%1' at %2 bytes a cluster: %3")
                        .arg(QLatin1StringView(key))
                        .arg(clusterBytes)
                        .arg(what)};
  }

  // The allocation `row` gives at one cluster size must be one that files
  // of `net` bytes can have: whole clusters, at least the net bytes, and
  // the slack the difference.
  static void CheckAllocation(const Json& row, std::uint64_t clusterBytes, ExactBytes allocated,
                              ExactBytes net) {
    // Checked first, because the modulo below would divide by zero.
    if (clusterBytes == 0) {
      throw JsonFault{Pick("Feld 'cluster_bytes': 0 ist keine Clustergröße",
                           "field 'cluster_bytes': 0 is no cluster size")};
    }
    if (allocated < net) {
      Impossible("allocated_bytes", clusterBytes,
                 Pick("%1 ist kleiner als net_bytes %2", "%1 is below net_bytes %2")
                     .arg(ToDecimal(allocated), ToDecimal(net)));
    }
    if (allocated % clusterBytes != 0) {
      Impossible("allocated_bytes", clusterBytes,
                 Pick("%1 ist kein Vielfaches von %2", "%1 is no multiple of %2")
                     .arg(ToDecimal(allocated))
                     .arg(clusterBytes));
    }
    const ExactBytes slack = Exact(row, "slack_bytes");
    if (slack != allocated - net) {
      Impossible("slack_bytes", clusterBytes,
                 Pick("%1 ist nicht allocated_bytes - net_bytes = %2",
                      "%1 is not allocated_bytes - net_bytes = %2")
                     .arg(ToDecimal(slack), ToDecimal(allocated - net)));
    }
  }

  // Absent and null mean the same here, matching JsonOutput, which leaves out record_files,
  // top_cluster_bytes and advice when there is nothing to write.
  static bool IsNull(const Json& object, const char* key) {
    const Json* value = object.Find(key);
    return value == nullptr || value->kind == Json::Kind::kNull;
  }

  // Takes only plain decimal digits, so "-1", "1.5" and "1e3" fail as missing. The bound test runs
  // before each multiply, so a value beyond ExactBytes fails instead of wrapping.
  static ExactBytes Exact(const Json& object, const char* key) {
    const std::string& text = Field(object, key, Json::Kind::kNumber).text;
    constexpr ExactBytes kLargest = ~ExactBytes{0};
    ExactBytes value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') Missing(key);
      const auto digit = static_cast<unsigned>(c - '0');
      if (value > (kLargest - digit) / 10) Missing(key);
      value = value * 10 + digit;
    }
    return value;
  }

  // Narrows further, to values that fit std::uint64_t.
  static std::uint64_t Unsigned(const Json& object, const char* key) {
    const ExactBytes value = Exact(object, key);
    if (value > std::numeric_limits<std::uint64_t>::max()) Missing(key);
    return static_cast<std::uint64_t>(value);
  }

  // Narrows to counts that fit std::int64_t, the type of the count fields.
  static std::int64_t Count(const Json& object, const char* key) {
    const ExactBytes value = Exact(object, key);
    if (value > static_cast<ExactBytes>(std::numeric_limits<std::int64_t>::max())) Missing(key);
    return static_cast<std::int64_t>(value);
  }

  static QString Text(const Json& object, const char* key) {
    return QString::fromStdString(Field(object, key, Json::Kind::kString).text);
  }

  // The string's text, converted to host bytes by QFile::encodeName.
  static std::string HostPath(const Json& object, const char* key) {
    return QFile::encodeName(Text(object, key)).toStdString();
  }

  // Fields are read in a fixed order, so the first bad field met is the one reported. A non-object
  // entry is reported against targets.
  static Result TargetOf(const Json& target) {
    if (target.kind != Json::Kind::kObject) Missing("targets");
    Result result;
    const QString given = Text(target, "target");
    const std::string path = HostPath(target, "path");
    // A target given as a drive, such as "c:" or "c:\", takes its first two characters in upper
    // case, "C:", as the third member of target; any other target takes its path decoded.
    const bool drive =
        given.size() >= 2 && given.size() <= 3 && given[1] == u':' && given[0].isLetter();
    result.target = {given, path,
                     drive ? given.left(2).toUpper() : QFile::decodeName(path.c_str())};
    result.found = Count(target, "files");
    result.files = Count(target, "distinct_files");
    // Hard links make several files count as one distinct file, so distinct_files can never be
    // above files.
    if (result.files > result.found) {
      throw JsonFault{Pick("Feld 'distinct_files': %1 ist größer als files %2",
                           "field 'distinct_files': %1 is above files %2")
                          .arg(result.files)
                          .arg(result.found)};
    }
    result.netBytes = Exact(target, "net_bytes");
    if (!IsNull(target, "real_bytes")) result.realBytes = Exact(target, "real_bytes");
    if (!IsNull(target, "volume_cluster_bytes")) {
      result.volumeClusterBytes = Unsigned(target, "volume_cluster_bytes");
    }
    // Each cluster row is checked against the target's net bytes, so net_bytes must be read before
    // this loop.
    for (const Json& cluster : Field(target, "clusters", Json::Kind::kArray).items) {
      result.clusters.push_back({Unsigned(cluster, "cluster_bytes"),
                                 Exact(cluster, "allocated_bytes"),
                                 Field(cluster, "own", Json::Kind::kBool).boolean});
      CheckAllocation(cluster, result.clusters.back().clusterBytes,
                      result.clusters.back().allocatedBytes, result.netBytes);
    }
    if (!IsNull(target, "record_files")) result.recordFiles = Count(target, "record_files");
    for (const Json& folder : Field(target, "left_out", Json::Kind::kArray).items) {
      result.leftOut.push_back({HostPath(folder, "path"), Text(folder, "reason")});
    }
    // top_folders is read only when top_cluster_bytes is not null, as JsonOutput writes it.
    if (!IsNull(target, "top_cluster_bytes")) {
      result.topClusterBytes = Unsigned(target, "top_cluster_bytes");
      for (const Json& folder : Field(target, "top_folders", Json::Kind::kArray).items) {
        result.topFolders.push_back({HostPath(folder, "path"), Count(folder, "files"),
                                     Exact(folder, "net_bytes"), Exact(folder, "slack_bytes")});
      }
    }
    if (!IsNull(target, "advice")) {
      const Json& json = Field(target, "advice", Json::Kind::kObject);
      Advice advice;
      // A file_system name that ParseFileSystem does not know is reported as missing.
      const std::optional<FileSystemKind> kind = ParseFileSystem(Text(json, "file_system"));
      if (!kind) Missing("file_system");
      advice.fileSystem = *kind;
      advice.volumeBytes = Unsigned(json, "volume_bytes");
      if (!IsNull(json, "default_cluster_bytes")) {
        advice.defaultClusterBytes = Unsigned(json, "default_cluster_bytes");
      }
      if (!IsNull(json, "windows_default_cluster_bytes")) {
        advice.windowsDefaultClusterBytes = Unsigned(json, "windows_default_cluster_bytes");
      }
      for (const Json& row : Field(json, "clusters", Json::Kind::kArray).items) {
        // folderBytes starts empty and is set only when the row gives a number.
        AdviceRow entry{Unsigned(row, "cluster_bytes"), Exact(row, "allocated_bytes"), {}};
        CheckAllocation(row, entry.clusterBytes, entry.allocatedBytes, result.netBytes);
        if (!IsNull(row, "folder_bytes")) entry.folderBytes = Exact(row, "folder_bytes");
        advice.clusters.push_back(entry);
      }
      result.advice = std::move(advice);
    }
    return result;
  }
};

}  // namespace

// number counts the targets taken so far, so a fault inside TargetOf names its target from 1. A
// fault in the format, version or targets fields leaves number at 0 and is reported without a
// prefix.
std::optional<std::vector<Result>> ReadJsonOutput(const QByteArray& json, QString& error) {
  ByteReader bytes(std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
  JsonReader reader(bytes);
  std::size_t number = 0;
  try {
    const Json document = ReadJsonDocument(reader);
    // The kind test comes first, so Text is reached only for an object. An object with no string
    // format throws JsonFault, and that fault becomes the error.
    if (document.kind != Json::Kind::kObject ||
        OutputReader::Text(document, "format") != u"clustomat-report") {
      error = Pick("keine JSON-Ausgabe von clustomat-report", "no JSON output of clustomat-report");
      return std::nullopt;
    }
    const std::int64_t version = OutputReader::Count(document, "version");
    // Only layout 2 is accepted. Any other number gets its own message, so older output is asked
    // to be made again.
    if (version != 2) {
      error = Pick("Format-Version %1: nur Version 2 lässt sich zusammenfassen (erneut erstellen)",
                   "layout version %1: only version 2 can be merged (make it again)")
                  .arg(version);
      return std::nullopt;
    }
    std::vector<Result> results;
    for (const Json& target : OutputReader::Field(document, "targets", Json::Kind::kArray).items) {
      // Incremented before TargetOf, so a fault in the first target reads as target 1.
      ++number;
      results.push_back(OutputReader::TargetOf(target));
    }
    return results;
  } catch (const JsonError& fault) {
    error = Pick("Zeile %1, Spalte %2: kein gültiges JSON: %3",
                 "line %1, column %2: not valid JSON: %3")
                .arg(fault.Line())
                .arg(fault.Column())
                .arg(fault.Message());
  } catch (const JsonFault& fault) {
    error = number == 0 ? fault.what
                        : Pick("Ziel %1: %2", "target %1: %2").arg(number).arg(fault.what);
  }
  return std::nullopt;
}

// With no results, the total is a default Result. realBytes and recordFiles start at 0 and become
// null once any result lacks them, so [5, null, 7] sums to null. A cluster size common to every
// result stays; a size that differs becomes 0, unknown.
Result SumResults(const std::vector<Result>& results) {
  Result total;
  if (results.empty()) return total;
  const Result& first = results.front();
  total.realBytes = ExactBytes{0};
  // Files kept in NTFS's records sum only where every target is on NTFS.
  total.recordFiles = std::int64_t{0};
  total.volumeClusterBytes = first.volumeClusterBytes;
  total.topClusterBytes = first.topClusterBytes;
  for (const Result& result : results) {
    total.found += result.found;
    total.files += result.files;
    total.netBytes += result.netBytes;
    if (total.realBytes && result.realBytes) {
      *total.realBytes += *result.realBytes;
    } else {
      total.realBytes.reset();
    }
    if (total.recordFiles && result.recordFiles) {
      *total.recordFiles += *result.recordFiles;
    } else {
      total.recordFiles.reset();
    }
    if (result.volumeClusterBytes != total.volumeClusterBytes) total.volumeClusterBytes = 0;
    if (result.topClusterBytes != total.topClusterBytes) total.topClusterBytes = 0;
    // Left-out folders of all targets are kept side by side, in input order.
    total.leftOut.insert(total.leftOut.end(), result.leftOut.begin(), result.leftOut.end());
  }

  // Only a size every result was measured at sums exactly.
  for (const ClusterTotal& cluster : first.clusters) {
    // Only the first result's sizes are tried; a size that only later results have is dropped. own
    // is true where the size equals the shared volume cluster size, so volumes with different
    // sizes leave no own row.
    ClusterTotal sum{cluster.clusterBytes, 0, cluster.clusterBytes == total.volumeClusterBytes};
    bool everywhere = true;
    for (const Result& result : results) {
      const auto match = std::find_if(
          result.clusters.begin(), result.clusters.end(),
          [&](const ClusterTotal& c) { return c.clusterBytes == cluster.clusterBytes; });
      everywhere = everywhere && match != result.clusters.end();
      if (match != result.clusters.end()) sum.allocatedBytes += match->allocatedBytes;
    }
    if (everywhere) total.clusters.push_back(sum);
  }

  // Folders of the same host path in different targets are added together. The ranking holds as
  // many entries as the longest input list, and the map offers them in path order.
  if (total.topClusterBytes != 0) {
    std::map<std::string, FolderSlack> byPath;
    std::size_t longest = 0;
    for (const Result& result : results) {
      longest = std::max(longest, result.topFolders.size());
      for (const FolderSlack& folder : result.topFolders) {
        FolderSlack& sum = byPath[folder.hostPath];
        sum.hostPath = folder.hostPath;
        sum.files += folder.files;
        sum.netBytes += folder.netBytes;
        sum.slackBytes += folder.slackBytes;
      }
    }
    TopFolders top(static_cast<int>(longest));
    for (auto& entry : byPath) top.Offer(std::move(entry.second));
    total.topFolders = top.Take();
  }

  // Only the file system, the volume size and the cluster sizes, position by position, must agree;
  // default sizes may differ and are taken from the first result.
  const auto sameAdvice = [&](const Result& result) {
    if (!result.advice || !first.advice) return false;
    const Advice& a = *result.advice;
    const Advice& b = *first.advice;
    if (a.fileSystem != b.fileSystem || a.volumeBytes != b.volumeBytes ||
        a.clusters.size() != b.clusters.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.clusters.size(); ++i) {
      if (a.clusters[i].clusterBytes != b.clusters[i].clusterBytes) return false;
    }
    return true;
  };
  // all_of holds only when every result, first included, has advice, so first.advice and each
  // result's advice are set below; results is not empty at this point.
  if (std::all_of(results.begin(), results.end(), sameAdvice)) {
    // Starts from a copy of the first result's advice and replaces only the sums. folder_bytes
    // becomes null as soon as any result lacks it.
    Advice advice = *first.advice;
    for (std::size_t i = 0; i < advice.clusters.size(); ++i) {
      AdviceRow& row = advice.clusters[i];
      row.allocatedBytes = 0;
      row.folderBytes = ExactBytes{0};
      for (const Result& result : results) {
        const AdviceRow& each = result.advice->clusters[i];
        row.allocatedBytes += each.allocatedBytes;
        if (row.folderBytes && each.folderBytes) {
          *row.folderBytes += *each.folderBytes;
        } else {
          row.folderBytes.reset();
        }
      }
    }
    total.advice = std::move(advice);
  }
  return total;
}

}  // namespace report
