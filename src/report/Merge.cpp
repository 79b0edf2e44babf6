#include "report/Merge.h"

#include "report/Messages.h"
#include "report/TopFolders.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace report {

namespace {

using messages::Pick;

// A JSON value whose numbers keep their digits, so that sums stay exact.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // A number's text or a string's UTF-8 bytes.
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* Find(const char* key) const {
    for (const auto& member : members) {
      if (member.first == key) return &member.second;
    }
    return nullptr;
  }
};

// A fault in the document, with the line it was found on.
struct JsonFault {
  int line;
  QString what;
};

class JsonParser {
 public:
  explicit JsonParser(const QByteArray& text) : text_(text) {}

  Json Document() {
    Json value = Value(0);
    Blank();
    if (at_ != text_.size()) Fail();
    return value;
  }

 private:
  [[noreturn]] void Fail() const {
    throw JsonFault{line_, Pick("kein gültiges JSON", "not valid JSON")};
  }

  void Blank() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  char Peek() {
    Blank();
    if (at_ >= text_.size()) Fail();
    return text_[at_];
  }

  void Take(char c) {
    if (Peek() != c) Fail();
    ++at_;
  }

  bool Word(const char* word) {
    const qsizetype length = static_cast<qsizetype>(std::strlen(word));
    if (text_.mid(at_, length) != word) return false;
    at_ += length;
    return true;
  }

  std::string String() {
    Take('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        if (at_ >= text_.size()) Fail();
        c = text_[at_++];
        if (c == 'n')
          c = '\n';
        else if (c == 't')
          c = '\t';
        else if (c == 'r')
          c = '\r';
        else if (c == 'b')
          c = '\b';
        else if (c == 'f')
          c = '\f';
        else if (c == 'u') {
          bool ok = false;
          const uint code = text_.mid(at_, 4).toUInt(&ok, 16);
          if (!ok) Fail();
          at_ += 4;
          out += QString(QChar(static_cast<char16_t>(code))).toStdString();
          continue;
        } else if (c != '"' && c != '\\' && c != '/') {
          Fail();
        }
      }
      out.push_back(c);
    }
    Take('"');
    return out;
  }

  Json Value(int depth) {
    if (depth > 64) Fail();
    Json value;
    const char c = Peek();
    if (c == '{') {
      value.kind = Json::Kind::kObject;
      ++at_;
      if (Peek() == '}') {
        ++at_;
        return value;
      }
      for (;;) {
        std::string key = String();
        Take(':');
        value.members.emplace_back(std::move(key), Value(depth + 1));
        if (Peek() == '}') break;
        Take(',');
      }
      ++at_;
    } else if (c == '[') {
      value.kind = Json::Kind::kArray;
      ++at_;
      if (Peek() == ']') {
        ++at_;
        return value;
      }
      for (;;) {
        value.items.push_back(Value(depth + 1));
        if (Peek() == ']') break;
        Take(',');
      }
      ++at_;
    } else if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = String();
    } else if (Word("true")) {
      value.kind = Json::Kind::kBool;
      value.boolean = true;
    } else if (Word("false")) {
      value.kind = Json::Kind::kBool;
    } else if (Word("null")) {
      value.kind = Json::Kind::kNull;
    } else {
      value.kind = Json::Kind::kNumber;
      while (at_ < text_.size() &&
             (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
              text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+')) {
        value.text.push_back(text_[at_++]);
      }
      if (value.text.empty()) Fail();
    }
    return value;
  }

  const QByteArray& text_;
  qsizetype at_ = 0;
  int line_ = 1;
};

// Reading a parsed output; a missing or mistyped field is a fault naming it.
class OutputReader {
 public:
  [[noreturn]] static void Missing(const char* key) {
    throw JsonFault{0, Pick("Feld '%1' fehlt oder ist falsch", "field '%1' is missing or wrong")
                           .arg(QLatin1StringView(key))};
  }

  static const Json& Field(const Json& object, const char* key, Json::Kind kind) {
    const Json* value = object.Find(key);
    if (value == nullptr || value->kind != kind) Missing(key);
    return *value;
  }

  static bool IsNull(const Json& object, const char* key) {
    const Json* value = object.Find(key);
    return value == nullptr || value->kind == Json::Kind::kNull;
  }

  static ExactBytes Exact(const Json& object, const char* key) {
    const std::string& text = Field(object, key, Json::Kind::kNumber).text;
    ExactBytes value = 0;
    for (const char c : text) {
      const ExactBytes before = value;
      if (c < '0' || c > '9' || text.size() > 38) Missing(key);
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value < before) Missing(key);
    }
    return value;
  }

  static std::uint64_t Unsigned(const Json& object, const char* key) {
    const ExactBytes value = Exact(object, key);
    if (value > std::numeric_limits<std::uint64_t>::max()) Missing(key);
    return static_cast<std::uint64_t>(value);
  }

  static std::int64_t Count(const Json& object, const char* key) {
    const ExactBytes value = Exact(object, key);
    if (value > static_cast<ExactBytes>(std::numeric_limits<std::int64_t>::max())) Missing(key);
    return static_cast<std::int64_t>(value);
  }

  static QString Text(const Json& object, const char* key) {
    return QString::fromStdString(Field(object, key, Json::Kind::kString).text);
  }

  static std::string HostPath(const Json& object, const char* key) {
    return QFile::encodeName(Text(object, key)).toStdString();
  }

  static Result TargetOf(const Json& target) {
    if (target.kind != Json::Kind::kObject) Missing("targets");
    Result result;
    const QString given = Text(target, "target");
    const std::string path = HostPath(target, "path");
    const bool drive =
        given.size() >= 2 && given.size() <= 3 && given[1] == u':' && given[0].isLetter();
    result.target = {given, path,
                     drive ? given.left(2).toUpper() : QFile::decodeName(path.c_str())};
    result.found = Count(target, "files");
    result.files = Count(target, "distinct_files");
    result.netBytes = Exact(target, "net_bytes");
    if (!IsNull(target, "real_bytes")) result.realBytes = Exact(target, "real_bytes");
    if (!IsNull(target, "volume_cluster_bytes")) {
      result.volumeClusterBytes = Unsigned(target, "volume_cluster_bytes");
    }
    for (const Json& cluster : Field(target, "clusters", Json::Kind::kArray).items) {
      result.clusters.push_back({Unsigned(cluster, "cluster_bytes"),
                                 Exact(cluster, "allocated_bytes"),
                                 Field(cluster, "own", Json::Kind::kBool).boolean});
    }
    for (const Json& folder : Field(target, "left_out", Json::Kind::kArray).items) {
      result.leftOut.push_back({HostPath(folder, "path"), Text(folder, "reason")});
    }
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
      const std::optional<FileSystemKind> kind = ParseFileSystem(Text(json, "file_system"));
      if (!kind) Missing("file_system");
      advice.fileSystem = *kind;
      advice.volumeBytes = Unsigned(json, "volume_bytes");
      if (!IsNull(json, "default_cluster_bytes")) {
        advice.defaultClusterBytes = Unsigned(json, "default_cluster_bytes");
      }
      for (const Json& row : Field(json, "clusters", Json::Kind::kArray).items) {
        AdviceRow entry{Unsigned(row, "cluster_bytes"), Exact(row, "allocated_bytes"), {}};
        if (!IsNull(row, "folder_bytes")) entry.folderBytes = Exact(row, "folder_bytes");
        advice.clusters.push_back(entry);
      }
      result.advice = std::move(advice);
    }
    return result;
  }
};

}  // namespace

std::optional<std::vector<Result>> ReadJsonOutput(const QByteArray& json, QString& error) {
  try {
    const Json document = JsonParser(json).Document();
    if (document.kind != Json::Kind::kObject ||
        OutputReader::Text(document, "format") != u"clustomat-report") {
      error = Pick("keine JSON-Ausgabe von clustomat-report", "no JSON output of clustomat-report");
      return std::nullopt;
    }
    const std::int64_t version = OutputReader::Count(document, "version");
    if (version != 2) {
      error = Pick("Format-Version %1: nur Version 2 lässt sich zusammenfassen (erneut erstellen)",
                   "layout version %1: only version 2 can be merged (make it again)")
                  .arg(version);
      return std::nullopt;
    }
    std::vector<Result> results;
    for (const Json& target : OutputReader::Field(document, "targets", Json::Kind::kArray).items) {
      results.push_back(OutputReader::TargetOf(target));
    }
    return results;
  } catch (const JsonFault& fault) {
    error = fault.line > 0 ? Pick("Zeile %1: %2", "line %1: %2").arg(fault.line).arg(fault.what)
                           : fault.what;
    return std::nullopt;
  }
}

Result SumResults(const std::vector<Result>& results) {
  Result total;
  if (results.empty()) return total;
  const Result& first = results.front();
  total.realBytes = ExactBytes{0};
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
    if (result.volumeClusterBytes != total.volumeClusterBytes) total.volumeClusterBytes = 0;
    if (result.topClusterBytes != total.topClusterBytes) total.topClusterBytes = 0;
    total.leftOut.insert(total.leftOut.end(), result.leftOut.begin(), result.leftOut.end());
  }

  // Only a size every result was measured at sums exactly.
  for (const ClusterTotal& cluster : first.clusters) {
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
  if (std::all_of(results.begin(), results.end(), sameAdvice)) {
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
