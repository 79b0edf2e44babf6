// Listings from other tools: a plain list of sizes, or the JSON export of a
// disk-usage browser. Both are read as a stream, so a listing of a file
// system far too big for this machine to walk costs only its reading.

#include "report/Listing.h"

#include "platform/NamePattern.h"
#include "report/Accumulator.h"
#include "report/Messages.h"

#include <QFile>

#include <cerrno>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace report {

namespace {

using messages::Pick;

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::uint64_t kLargestLength = std::numeric_limits<std::int64_t>::max();

// The listing's bytes, read in large blocks, with the number of the line
// being read.
class ByteReader {
 public:
  explicit ByteReader(std::FILE* input) : input_(input), buffer_(kBlockBytes) {}

  // The next byte without taking it; -1 at the end.
  int Peek() {
    if (position_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }
  // Takes the next byte; -1 at the end.
  int Get() {
    const int c = Peek();
    if (c >= 0) {
      ++position_;
      if (c == '\n') ++line_;
    }
    return c;
  }
  std::int64_t Line() const { return line_; }

 private:
  bool Fill() {
    position_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), input_);
    if (end_ != 0) return true;
    if (std::ferror(input_)) {
      throw ListingError(
          0, Pick("Die Liste konnte nicht gelesen werden: %1", "cannot read the listing: %1")
                 .arg(messages::Reason(errno)));
    }
    return false;
  }

  std::FILE* input_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::int64_t line_ = 1;
};

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// The rest of the line, for a message: at most 40 characters of it.
QString RestOfLine(ByteReader& reader, QByteArray start) {
  for (int c = reader.Peek(); c >= 0 && c != '\n' && start.size() < 40; c = reader.Peek()) {
    start.append(static_cast<char>(reader.Get()));
  }
  return QString::fromUtf8(start.trimmed());
}

// Reads a whole number at the reader; nothing when there is no digit,
// `tooLarge` set when it leaves kLargestLength.
std::optional<std::uint64_t> ReadNumber(ByteReader& reader, bool& tooLarge) {
  std::uint64_t number = 0;
  bool digits = false;
  for (int c = reader.Peek(); c >= '0' && c <= '9'; c = reader.Peek()) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    tooLarge = tooLarge || number > (kLargestLength - digit) / 10;
    if (!tooLarge) number = number * 10 + digit;
    digits = true;
    reader.Get();
  }
  if (!digits) return std::nullopt;
  return number;
}

void SkipBlanks(ByteReader& reader) {
  while (reader.Peek() == ' ' || reader.Peek() == '\t') reader.Get();
}

// Lines of "SIZE", or "SIZE LINKS ID" (find's -printf '%s %n %D:%i\n'): a
// file with more than one link counts once per ID.
void ReadPlain(ByteReader& reader, Accumulator& totals, std::int64_t& found) {
  std::set<std::string> linked;
  std::string id;
  for (int c = reader.Peek(); c >= 0; c = reader.Peek()) {
    const std::int64_t line = reader.Line();
    SkipBlanks(reader);
    bool tooLarge = false;
    const std::optional<std::uint64_t> length = ReadNumber(reader, tooLarge);
    std::optional<std::uint64_t> links;
    id.clear();
    SkipBlanks(reader);
    if (length && reader.Peek() >= '0' && reader.Peek() <= '9') {
      links = ReadNumber(reader, tooLarge);
      SkipBlanks(reader);
      for (c = reader.Peek(); c > ' '; c = reader.Peek())
        id.push_back(static_cast<char>(reader.Get()));
    }
    while (IsBlank(reader.Peek())) reader.Get();
    c = reader.Peek();
    if (!length || (c != '\n' && c >= 0) || tooLarge || (links && id.empty())) {
      const QString text =
          RestOfLine(reader, length && !tooLarge && !links ? QByteArray::number(quint64{*length})
                                                           : QByteArray());
      if (tooLarge) {
        throw ListingError(line, Pick("Zeile %1: die Zahl ist größer als 2^63 - 1",
                                      "line %1: the number is above 2^63 - 1")
                                     .arg(line));
      }
      if (text.isEmpty()) {
        throw ListingError(line, Pick("Zeile %1 ist leer", "line %1 is empty").arg(line));
      }
      throw ListingError(line, Pick("Zeile %1: '%2' ist keine Größe in Byte (eine Zahl je Zeile, "
                                    "oder Größe, Zahl der Links und Kennung)",
                                    "line %1: '%2' is not a size in bytes (one number a line, or "
                                    "size, number of links and identity)")
                                   .arg(line)
                                   .arg(text));
    }
    reader.Get();
    ++found;
    if (links && *links > 1 && !linked.insert(id).second) continue;
    totals.AddFile(static_cast<std::int64_t>(*length), 0);
  }
}

enum class Token {
  kBeginArray,
  kEndArray,
  kBeginObject,
  kEndObject,
  kColon,
  kComma,
  kString,
  kNumber,
  kTrue,
  kFalse,
  kNull,
  kEnd
};

// JSON tokens from the reader; strings are unescaped into bytes (UTF-8 for
// \u escapes), numbers kept as their text.
class JsonTokens {
 public:
  explicit JsonTokens(ByteReader& reader) : reader_(reader) {}

  Token Next() {
    int c = reader_.Get();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = reader_.Get();
    switch (c) {
      case -1:
        return Token::kEnd;
      case '[':
        return Token::kBeginArray;
      case ']':
        return Token::kEndArray;
      case '{':
        return Token::kBeginObject;
      case '}':
        return Token::kEndObject;
      case ':':
        return Token::kColon;
      case ',':
        return Token::kComma;
      case '"':
        ReadString();
        return Token::kString;
      case 't':
        Word("rue");
        return Token::kTrue;
      case 'f':
        Word("alse");
        return Token::kFalse;
      case 'n':
        Word("ull");
        return Token::kNull;
      default:
        break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      text_.assign(1, static_cast<char>(c));
      for (c = reader_.Peek();
           (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
           c = reader_.Peek()) {
        text_.push_back(static_cast<char>(reader_.Get()));
      }
      return Token::kNumber;
    }
    Fail();
  }

  // The string's bytes or the number's text of the last token.
  const std::string& Text() const { return text_; }
  std::int64_t Line() const { return reader_.Line(); }

  [[noreturn]] void Fail() const {
    throw ListingError(Line(), Pick("Zeile %1: kein gültiger Export (JSON von ncdu oder gdu)",
                                    "line %1: not a valid export (JSON of ncdu or gdu)")
                                   .arg(Line()));
  }

 private:
  void Word(const char* rest) {
    for (; *rest != '\0'; ++rest) {
      if (reader_.Get() != *rest) Fail();
    }
  }

  unsigned Hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = reader_.Get();
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        Fail();
    }
    return value;
  }

  void AppendUtf8(unsigned code) {
    if (code < 0x80) {
      text_.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text_.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text_.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text_.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text_.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  void ReadString() {
    text_.clear();
    for (;;) {
      const int c = reader_.Get();
      if (c < 0) Fail();
      if (c == '"') return;
      if (c != '\\') {
        text_.push_back(static_cast<char>(c));
        continue;
      }
      const int escaped = reader_.Get();
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          text_.push_back(static_cast<char>(escaped));
          break;
        case 'b':
          text_.push_back('\b');
          break;
        case 'f':
          text_.push_back('\f');
          break;
        case 'n':
          text_.push_back('\n');
          break;
        case 'r':
          text_.push_back('\r');
          break;
        case 't':
          text_.push_back('\t');
          break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && reader_.Peek() == '\\') {
            reader_.Get();
            if (reader_.Get() != 'u') Fail();
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code);
          break;
        }
        default:
          Fail();
      }
    }
  }

  ByteReader& reader_;
  std::string text_;
};

// What an export says of one entry.
struct EntryInfo {
  std::string name;
  std::uint64_t asize = 0;
  std::uint64_t dsize = 0;
  std::optional<std::uint64_t> dev;
  std::optional<std::uint64_t> ino;
  bool linked = false;
  bool readError = false;
  bool excluded = false;
};

// One folder of the export above the entry being read.
struct OpenFolder {
  std::size_t pathLength = 0;
  std::uint64_t dev = 0;
  // Left out by --exclude, or by the export, with all below it.
  bool skipped = false;
  std::int64_t files = 0;
  ExactBytes net = 0;
  ExactBytes allocated = 0;
  std::uint64_t entries = 0;
};

class ExportReader {
 public:
  ExportReader(ByteReader& reader, const Request& request, Accumulator& totals, Result& result)
      : tokens_(reader),
        request_(request),
        totals_(totals),
        result_(result),
        folderKind_(totals.FolderFileSystem()) {}

  void Read() {
    Expect(Token::kBeginArray);
    Expect(Token::kNumber);
    if (tokens_.Text() != "1") {
      throw ListingError(tokens_.Line(),
                         Pick("Zeile %1: Export-Format %2 wird nicht verstanden (nur 1)",
                              "line %1: export format %2 is not understood (only 1)")
                             .arg(tokens_.Line())
                             .arg(QString::fromStdString(tokens_.Text())));
    }
    Expect(Token::kComma);
    Expect(Token::kNumber);
    Expect(Token::kComma);
    SkipValue(tokens_.Next());
    Expect(Token::kComma);
    Expect(Token::kBeginArray);
    ReadTree();
    for (Token token = tokens_.Next(); token != Token::kEndArray; token = tokens_.Next()) {
      if (token != Token::kComma) tokens_.Fail();
      SkipValue(tokens_.Next());
    }
    if (tokens_.Next() != Token::kEnd) tokens_.Fail();
  }

 private:
  void Expect(Token token) {
    if (tokens_.Next() != token) tokens_.Fail();
  }

  void SkipValue(Token token) {
    int depth = 0;
    for (;;) {
      switch (token) {
        case Token::kBeginArray:
        case Token::kBeginObject:
          ++depth;
          break;
        case Token::kEndArray:
        case Token::kEndObject:
          --depth;
          break;
        case Token::kEnd:
          tokens_.Fail();
        default:
          break;
      }
      if (depth <= 0) {
        if (depth < 0) tokens_.Fail();
        return;
      }
      token = tokens_.Next();
    }
  }

  std::uint64_t Unsigned() {
    if (tokens_.Next() != Token::kNumber) tokens_.Fail();
    const std::string& text = tokens_.Text();
    std::uint64_t value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9' || value > (kLargestLength - static_cast<unsigned>(c - '0')) / 10) {
        throw ListingError(tokens_.Line(), Pick("Zeile %1: '%2' ist keine Größe in Byte",
                                                "line %1: '%2' is not a size in bytes")
                                               .arg(tokens_.Line())
                                               .arg(QString::fromStdString(text)));
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  }

  bool Flag() {
    const Token token = tokens_.Next();
    if (token == Token::kTrue || token == Token::kFalse) return token == Token::kTrue;
    SkipValue(token);
    return token != Token::kNull;
  }

  // Reads an entry's object after its "{".
  EntryInfo ReadInfo() {
    EntryInfo info;
    bool nameSeen = false;
    Token token = tokens_.Next();
    if (token == Token::kEndObject) tokens_.Fail();
    for (;;) {
      if (token != Token::kString) tokens_.Fail();
      const std::string key = tokens_.Text();
      Expect(Token::kColon);
      if (key == "name") {
        Expect(Token::kString);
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
        SkipValue(tokens_.Next());
      }
      token = tokens_.Next();
      if (token == Token::kEndObject) break;
      if (token != Token::kComma) tokens_.Fail();
      token = tokens_.Next();
    }
    if (!nameSeen || info.name.empty()) tokens_.Fail();
    return info;
  }

  bool Excluded(const std::string& name) const {
    for (const std::string& pattern : request_.excludedNames) {
      if (platform::NameMatches(pattern, name)) return true;
    }
    return false;
  }

  void AppendToPath(const std::string& name) {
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
    if (!root) {
      OpenFolder& parent = open_.back();
      folder.dev = parent.dev;
      folder.skipped = parent.skipped || Excluded(info.name);
      if (!folder.skipped && folderKind_) {
        parent.entries += DirectoryEntries(*folderKind_, info.name);
      }
    }
    folder.skipped = folder.skipped || info.excluded;
    // An export names the folder it was made of: the report speaks of it.
    if (root) result_.target.reportName = QFile::decodeName(info.name.c_str());
    if (info.dev) folder.dev = *info.dev;
    AppendToPath(info.name);
    if (info.readError && !folder.skipped) {
      result_.leftOut.push_back(
          {path_, QString::fromLatin1(kUnreadableInExport)});
    }
    open_.push_back(folder);
  }

  void CloseFolder() {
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
    if (folder.skipped || Excluded(info.name)) return;
    if (folderKind_) folder.entries += DirectoryEntries(*folderKind_, info.name);
    if (info.excluded) return;
    if (info.readError) {
      LeaveOut(info.name);
      return;
    }
    ++folder.files;
    ++result_.found;
    if (info.linked && info.ino &&
        !linked_.insert({info.dev.value_or(folder.dev), *info.ino}).second) {
      return;
    }
    const auto length = static_cast<std::int64_t>(info.asize);
    totals_.AddFile(length, info.dsize);
    folder.net += info.asize;
    folder.allocated += totals_.AllocatedAtTop(length);
  }

  // Reads a folder's array after its "[", and all below it, without
  // recursion: exports of deep trees are deep.
  void ReadTree() {
    Expect(Token::kBeginObject);
    OpenFolderOf(ReadInfo());
    while (!open_.empty()) {
      Token token = tokens_.Next();
      if (token == Token::kEndArray) {
        CloseFolder();
        continue;
      }
      if (token != Token::kComma) tokens_.Fail();
      token = tokens_.Next();
      if (token == Token::kBeginObject) {
        AddEntry(ReadInfo());
      } else if (token == Token::kBeginArray) {
        Expect(Token::kBeginObject);
        OpenFolderOf(ReadInfo());
      } else {
        tokens_.Fail();
      }
    }
  }

  JsonTokens tokens_;
  const Request& request_;
  Accumulator& totals_;
  Result& result_;
  const std::optional<FileSystemKind> folderKind_;
  std::vector<OpenFolder> open_;
  std::string path_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> linked_;
};

}  // namespace

Result AnalyseListing(const Request& request, std::FILE* input) {
  ByteReader reader(input);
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
    ExportReader(reader, request, totals, result).Read();
  } else {
    ReadPlain(reader, totals, result.found);
  }
  const std::int64_t found = result.found;
  totals.MoveInto(result, isExport);
  result.found = found;
  return result;
}

}  // namespace report
