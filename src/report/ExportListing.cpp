// The JSON export of a disk-usage browser (ncdu -o, gdu -o): a tree of
// folders as nested arrays, each entry an object, read as a stream.

#include "report/ExportListing.h"

#include "platform/NamePattern.h"
#include "report/JsonReader.h"
#include "report/Messages.h"

#include <QFile>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace report {

namespace {

using messages::Pick;

// Sizes are capped at the largest signed 64-bit value, so the later cast to a signed file length
// cannot wrap.
constexpr std::uint64_t kLargestLength = std::numeric_limits<std::int64_t>::max();

// What an export says of one entry.
struct EntryInfo {
  std::string name;
  std::uint64_t asize = 0;
  std::uint64_t dsize = 0;
  // Absent when the export gives no device; AddEntry then uses the device of the open folder.
  std::optional<std::uint64_t> dev;
  std::optional<std::uint64_t> ino;
  // Set by either "hlnkc" or an "nlink" above 1.
  bool linked = false;
  bool readError = false;
  bool excluded = false;
};

// One folder of the export above the entry being read.
struct OpenFolder {
  // Length of `path_` before this folder's name was added; CloseFolder cuts the path back to it.
  std::size_t pathLength = 0;
  std::uint64_t dev = 0;
  // Left out by --exclude, or by the export, with all below it.
  bool skipped = false;
  // Files counted in this folder alone, with the bytes and allocation they add; subfolders are not
  // included.
  std::int64_t files = 0;
  ExactBytes net = 0;
  ExactBytes allocated = 0;
  // Directory entries this folder's own listing would take, summed from the names of its children.
  std::uint64_t entries = 0;
};

class ExportReader {
 public:
  ExportReader(ByteReader& bytes, const Request& request, Accumulator& totals, Result& result)
      : tokens_(bytes),
        request_(request),
        totals_(totals),
        result_(result),
        folderKind_(totals.FolderFileSystem()) {}

  void Read() {
    // The layout is [major, minor, metadata, tree, ...]. Only the major number is checked, and
    // only as the exact text "1", so "1.0" is refused.
    tokens_.Expect(JsonToken::kBeginArray);
    tokens_.Expect(JsonToken::kNumber);
    if (tokens_.Text() != "1") {
      tokens_.Fail(Pick("Export-Format %1 wird nicht verstanden (nur 1)",
                        "export format %1 is not understood (only 1)")
                       .arg(QString::fromStdString(tokens_.Text())));
    }
    tokens_.Expect(JsonToken::kComma);
    tokens_.Expect(JsonToken::kNumber);
    tokens_.Expect(JsonToken::kComma);
    // The metadata object is read whole, under the nesting limit of ReadJsonValue. Only "progname"
    // is used from it.
    const JsonValue metadata = ReadJsonValue(tokens_, tokens_.Next());
    const JsonValue* program = metadata.Find("progname");
    fromGdu_ = program != nullptr && program->text == "gdu";
    tokens_.Expect(JsonToken::kComma);
    tokens_.Expect(JsonToken::kBeginArray);
    ReadTree();
    // Any further top-level elements after the tree are skipped unread.
    for (JsonToken token = tokens_.Next(); token != JsonToken::kEndArray; token = tokens_.Next()) {
      if (token != JsonToken::kComma) tokens_.Unexpected();
      tokens_.SkipValue(tokens_.Next());
    }
    if (tokens_.Next() != JsonToken::kEnd) {
      tokens_.Fail(Pick("weiterer Text nach dem Export", "more text after the export"));
    }
    NoteLinks();
  }

 private:
  // Hard links are counted once per inode where the export gives it. Where
  // it does not, a link cannot be matched with the others: the reader is
  // told, in one line, what may be counted twice.
  void NoteLinks() {
    // gdu reports are noted only when some linked file was matched by inode.
    if (fromGdu_ && markedFiles_ != 0) {
      result_.notes.push_back(
          Pick("gdu vermerkt die Inode nur an den weiteren Links einer Datei, nicht am ersten: "
               "die Netto-Bytes können um bis zu %1 Byte (%2 Dateien mit mehreren Links) zu hoch "
               "sein",
               "gdu gives the inode only on the further links of a file, not on the first: the "
               "net bytes may be up to %1 bytes (%2 files with several links) too high")
              .arg(ToDecimal(markedBytes_))
              .arg(markedFiles_));
    }
    if (unmatched_ != 0) {
      result_.notes.push_back(
          Pick("%1 Einträge mit mehreren Links nennen keine Inode: jeder ihrer Links ist gezählt",
               "%1 entries with several links give no inode: each of their links is counted")
              .arg(unmatched_));
    }
  }

  std::uint64_t Unsigned() {
    if (tokens_.Next() != JsonToken::kNumber) tokens_.Unexpected();
    const std::string& text = tokens_.Text();
    std::uint64_t value = 0;
    for (const char c : text) {
      // Checks before multiplying that value * 10 + digit stays within kLargestLength. A sign, a
      // fraction or an exponent fails on its first non-digit.
      if (c < '0' || c > '9' || value > (kLargestLength - static_cast<unsigned>(c - '0')) / 10) {
        tokens_.Fail(Pick("'%1' ist keine Größe in Byte", "'%1' is not a size in bytes")
                         .arg(QString::fromStdString(text)));
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  }

  bool Flag() {
    const JsonToken token = tokens_.Next();
    // Any other value is skipped and read as true, except null, which is false.
    if (token == JsonToken::kTrue || token == JsonToken::kFalse) return token == JsonToken::kTrue;
    tokens_.SkipValue(token);
    return token != JsonToken::kNull;
  }

  // Reads an entry's object after its "{".
  EntryInfo ReadInfo() {
    EntryInfo info;
    bool nameSeen = false;
    JsonToken token = tokens_.Next();
    for (;;) {
      // Keys may come in any order, and a repeated key keeps its last value. An empty object fails
      // here, because at least one key is required.
      if (token != JsonToken::kString) tokens_.Unexpected();
      const std::string key = tokens_.Text();
      tokens_.Expect(JsonToken::kColon);
      if (key == "name") {
        tokens_.Expect(JsonToken::kString);
        info.name = tokens_.Text();
        nameSeen = true;
      } else if (key == "asize") {
        info.asize = Unsigned();
      } else if (key == "dsize") {
        info.dsize = Unsigned();
      } else if (key == "dev") {
        info.dev = Unsigned();
      } else if (key == "ino") {
        info.ino = Unsigned();
      } else if (key == "hlnkc") {
        info.linked = Flag() || info.linked;
      } else if (key == "nlink") {
        info.linked = Unsigned() > 1 || info.linked;
      } else if (key == "read_error") {
        info.readError = Flag();
      } else if (key == "excluded") {
        info.excluded = Flag();
      } else {
        tokens_.SkipValue(tokens_.Next());
      }
      token = tokens_.Next();
      if (token == JsonToken::kEndObject) break;
      if (token != JsonToken::kComma) tokens_.Unexpected();
      token = tokens_.Next();
    }
    if (!nameSeen || info.name.empty()) {
      tokens_.Fail(Pick("ein Eintrag ohne Namen", "an entry without a name"));
    }
    return info;
  }

  // Whether --exclude leaves out the entry `name` of the open folder (or
  // the export's root, when none is open), matched as du matches paths.
  bool Excluded(const std::string& name) {
    if (request_.excludedNames.empty()) return false;
    const std::size_t length = path_.size();
    AppendToPath(name);
    bool excluded = false;
    for (const std::string& pattern : request_.excludedNames) {
      excluded = excluded || platform::PathMatches(pattern, path_);
    }
    path_.resize(length);
    return excluded;
  }

  void AppendToPath(const std::string& name) {
    // No slash is added after a path that already ends in one, such as a root of "/".
    if (!path_.empty() && path_.back() != '/') path_.push_back('/');
    path_ += name;
  }

  void LeaveOut(const std::string& name) {
    const std::size_t length = path_.size();
    AppendToPath(name);
    result_.leftOut.push_back(
        {path_, QString::fromLatin1(kUnreadableInExport)});
    path_.resize(length);
  }

  void OpenFolderOf(const EntryInfo& info) {
    OpenFolder folder;
    folder.pathLength = path_.size();
    const bool root = open_.empty();
    // A folder is skipped if a pattern matches it, if its parent is skipped, or if the export
    // marks it excluded. Only the pattern and parent tests stop it from taking an entry in its
    // parent.
    folder.skipped = Excluded(info.name);
    if (!root) {
      OpenFolder& parent = open_.back();
      folder.dev = parent.dev;
      folder.skipped = folder.skipped || parent.skipped;
      if (!folder.skipped && folderKind_) {
        parent.entries += DirectoryEntries(*folderKind_, info.name);
      }
    }
    folder.skipped = folder.skipped || info.excluded;
    // An export names the folder it was made of: the report speaks of it.
    if (root) result_.target.reportName = QFile::decodeName(info.name.c_str());
    if (info.dev) folder.dev = *info.dev;
    AppendToPath(info.name);
    // A folder with a read error is reported as left out, but it is still opened, so whatever the
    // export lists below it is read.
    if (info.readError && !folder.skipped) {
      result_.leftOut.push_back(
          {path_, QString::fromLatin1(kUnreadableInExport)});
    }
    open_.push_back(folder);
  }

  void CloseFolder() {
    // Copied before the pop so the values survive it. After the pop, an empty stack means the root
    // was closed, and `path_` still names this folder for OfferFolder.
    const OpenFolder folder = open_.back();
    open_.pop_back();
    if (!folder.skipped) {
      const ExactBytes slack = folder.allocated - folder.net;
      if (folder.files != 0 && totals_.WantsFolder(slack)) {
        totals_.OfferFolder({path_, folder.files, folder.net, slack});
      }
      if (folderKind_) {
        totals_.AddFolder(folder.entries + FolderOwnEntries(*folderKind_, open_.empty()));
      }
    }
    path_.resize(folder.pathLength);
  }

  void AddEntry(const EntryInfo& info) {
    OpenFolder& folder = open_.back();
    // A name matched by a pattern takes no directory entry. An entry that the export marks
    // excluded still takes one, but adds no file.
    if (folder.skipped || Excluded(info.name)) return;
    if (folderKind_) folder.entries += DirectoryEntries(*folderKind_, info.name);
    if (info.excluded) return;
    if (info.readError) {
      LeaveOut(info.name);
      return;
    }
    ++folder.files;
    ++result_.found;
    if (info.linked && info.ino) {
      // A repeated (device, inode) pair still counts as a file found, but its bytes are not added
      // again. Only the first sighting adds to `markedFiles_` and `markedBytes_`.
      if (!linked_.insert({info.dev.value_or(folder.dev), *info.ino}).second) return;
      ++markedFiles_;
      markedBytes_ += info.asize;
    } else if (info.linked) {
      ++unmatched_;
    }
    const auto length = static_cast<std::int64_t>(info.asize);
    totals_.AddFile(length, info.dsize);
    folder.net += info.asize;
    // The folder's allocation comes from the Accumulator for the file's length. Its net bytes are
    // the plain length.
    folder.allocated += totals_.AllocatedAtTop(length);
  }

  // Reads a folder's array after its "[", and all below it, without
  // recursion: exports of deep trees are deep.
  void ReadTree() {
    // The tree's first element is the root folder's own object. Each later element is either a
    // file object or a nested array for a subfolder.
    tokens_.Expect(JsonToken::kBeginObject);
    OpenFolderOf(ReadInfo());
    while (!open_.empty()) {
      JsonToken token = tokens_.Next();
      // A "]" closes the innermost open folder. The loop ends when the root itself is closed.
      if (token == JsonToken::kEndArray) {
        CloseFolder();
        continue;
      }
      if (token != JsonToken::kComma) tokens_.Unexpected();
      token = tokens_.Next();
      if (token == JsonToken::kBeginObject) {
        AddEntry(ReadInfo());
      } else if (token == JsonToken::kBeginArray) {
        // A subfolder's array must also begin with that folder's own object.
        tokens_.Expect(JsonToken::kBeginObject);
        OpenFolderOf(ReadInfo());
      } else {
        tokens_.Unexpected();
      }
    }
  }

  JsonReader tokens_;
  const Request& request_;
  Accumulator& totals_;
  Result& result_;
  // Without a file system kind, directory entries are neither counted nor added.
  const std::optional<FileSystemKind> folderKind_;
  // The stack of folders from the root down to the one being read. It stands in for recursion.
  std::vector<OpenFolder> open_;
  std::string path_;
  // (device, inode) pairs of linked files already counted.
  std::set<std::pair<std::uint64_t, std::uint64_t>> linked_;
  bool fromGdu_ = false;
  // Linked files counted once by their inode, and their bytes.
  std::int64_t markedFiles_ = 0;
  ExactBytes markedBytes_ = 0;
  // Entries with several links but no inode.
  std::int64_t unmatched_ = 0;
};

}  // namespace

void ReadExport(ByteReader& bytes, const Request& request, Accumulator& totals, Result& result) {
  ExportReader(bytes, request, totals, result).Read();
}

}  // namespace report
