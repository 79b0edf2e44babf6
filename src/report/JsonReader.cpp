// A JSON reader of our own rather than QJsonDocument or a library: the
// exports of disk-usage browsers hold names as the file system's bytes,
// which need not be UTF-8 (ncdu writes them raw), and a general parser
// would refuse or replace them; byte counts must stay exact beyond 2^64
// (the sums of --merge are 128-bit) where a parser turns numbers into
// doubles; an export of a large file system is read as a stream, in bounded
// memory, where a parser would build the whole tree first; and a fault is
// named with its line and column.

#include "report/JsonReader.h"

#include "report/Messages.h"

namespace report {

namespace {

using messages::Pick;

// Limits the nesting depth of ReadValue, which the metadata goes through. The streamed tree of an
// export does not use ReadValue and has no such limit.
constexpr int kDeepest = 64;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Encodes a code point of at most 0x10FFFF, which is the largest String can produce. For example,
// 0xE9 gives the bytes C3 A9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// What the escape \c stands for, '\0' when it is none of the one-letter ones.
char PlainEscape(int c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return static_cast<char>(c);
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      // No one-letter escape stands for NUL, so '\0' can safely mean "none of them".
      return '\0';
  }
}

QString Byte(int c) {
  if (c < 0) return Pick("das Ende", "the end");
  // Printable ASCII is shown quoted and anything else in hex; a line feed, for example, shows as
  // 0x0a.
  if (c > ' ' && c < 0x7F) return QStringLiteral("'%1'").arg(QChar(c));
  return QStringLiteral("0x%1").arg(c, 2, 16, QLatin1Char('0'));
}

}  // namespace

// Fail points at the start of the current token, while FailHere points at the next unread byte.
void JsonReader::Fail(const QString& message) const { throw JsonError(line_, column_, message); }

void JsonReader::FailHere(const QString& message) const {
  throw JsonError(bytes_.Line(), bytes_.Column(), message);
}

void JsonReader::Unexpected() const {
  Fail(Pick("unerwartetes Zeichen", "unexpected character"));
}

void JsonReader::Expect(JsonToken token) {
  if (Next() != token) Unexpected();
}

JsonToken JsonReader::Next() {
  int c = bytes_.Peek();
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    bytes_.Get();
    c = bytes_.Peek();
  }
  // The position is recorded after the whitespace, at the token's first byte, for Fail to report.
  line_ = bytes_.Line();
  column_ = bytes_.Column();
  if (c < 0) return JsonToken::kEnd;
  if (c == '-' || IsDigit(c)) {
    // The first byte of a number is left unread here. Number reads it again through Peek.
    Number(c);
    return JsonToken::kNumber;
  }
  bytes_.Get();
  switch (c) {
    case '[':
      return JsonToken::kBeginArray;
    case ']':
      return JsonToken::kEndArray;
    case '{':
      return JsonToken::kBeginObject;
    case '}':
      return JsonToken::kEndObject;
    case ':':
      return JsonToken::kColon;
    case ',':
      return JsonToken::kComma;
    case '"':
      String();
      return JsonToken::kString;
    case 't':
      Word("rue");
      return JsonToken::kTrue;
    case 'f':
      Word("alse");
      return JsonToken::kFalse;
    case 'n':
      Word("ull");
      return JsonToken::kNull;
    default:
      Fail(Pick("unerwartetes Zeichen %1", "unexpected character %1").arg(Byte(c)));
  }
}

// Only brackets are counted, so a scalar returns at once at depth 0. A container returns once its
// closing bracket brings the depth back to 0.
void JsonReader::SkipValue(JsonToken first) {
  int depth = 0;
  for (JsonToken token = first;; token = Next()) {
    switch (token) {
      case JsonToken::kBeginArray:
      case JsonToken::kBeginObject:
        ++depth;
        break;
      case JsonToken::kEndArray:
      case JsonToken::kEndObject:
        --depth;
        break;
      case JsonToken::kEnd:
        Fail(Pick("unerwartetes Ende", "unexpected end"));
      default:
        break;
    }
    if (depth < 0) Unexpected();
    if (depth == 0) return;
  }
}

void JsonReader::Word(const char* rest) {
  for (; *rest != '\0'; ++rest) {
    // The first letter is already taken by Next, so only the rest is matched; "tru" fails here.
    if (bytes_.Peek() != *rest) Fail(Pick("unbekanntes Wort", "unknown word"));
    bytes_.Get();
  }
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON writes numbers.
void JsonReader::Number(int first) {
  text_.clear();
  const auto take = [&] { text_.push_back(static_cast<char>(bytes_.Get())); };
  const auto digits = [&] {
    if (!IsDigit(bytes_.Peek())) FailHere(Pick("ungültige Zahl", "invalid number"));
    while (IsDigit(bytes_.Peek())) take();
  };
  if (first == '-') take();
  // A leading 0 is taken alone. A digit after it, as in "01", fails at the final check.
  if (bytes_.Peek() == '0') {
    take();
  } else {
    digits();
  }
  if (bytes_.Peek() == '.') {
    take();
    digits();
  }
  if (bytes_.Peek() == 'e' || bytes_.Peek() == 'E') {
    take();
    if (bytes_.Peek() == '+' || bytes_.Peek() == '-') take();
    digits();
  }
  if (IsDigit(bytes_.Peek())) FailHere(Pick("ungültige Zahl", "invalid number"));
}

unsigned JsonReader::Hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    // Each digit is peeked before it is taken, so a bad digit is reported at its own position.
    const int c = bytes_.Peek();
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      FailHere(Pick("\\u verlangt vier Hexadezimalziffern", "\\u needs four hexadecimal digits"));
    }
    bytes_.Get();
  }
  return value;
}

void JsonReader::String() {
  text_.clear();
  for (;;) {
    const int c = bytes_.Peek();
    if (c < 0) FailHere(Pick("Zeichenkette ohne Ende", "string without its end"));
    // Raw control bytes are refused. Bytes of 0x80 and above are kept as they are, without
    // checking UTF-8.
    if (c < 0x20) {
      FailHere(Pick("Steuerzeichen %1 in einer Zeichenkette", "control character %1 in a string")
                   .arg(Byte(c)));
    }
    bytes_.Get();
    if (c == '"') return;
    if (c != '\\') {
      text_.push_back(static_cast<char>(c));
      continue;
    }
    const std::int64_t line = bytes_.Line();
    // Points at the backslash, which Get has just taken, so escape errors name the start of the
    // escape.
    const std::int64_t column = bytes_.Column() - 1;
    const int escaped = bytes_.Get();
    const char plain = PlainEscape(escaped);
    if (plain != '\0') {
      text_.push_back(plain);
      continue;
    }
    if (escaped != 'u') {
      throw JsonError(line, column,
                      Pick("ungültiges Escape \\%1", "invalid escape \\%1")
                          .arg(escaped < 0 ? QString() : QString(QChar(escaped))));
    }
    unsigned code = Hex4();
    const auto lone = [&](unsigned half) {
      throw JsonError(line, column,
                      Pick("einzelnes Surrogat \\u%1", "lone surrogate \\u%1")
                          .arg(half, 4, 16, QLatin1Char('0')));
    };
    if (code >= 0xDC00 && code < 0xE000) lone(code);
    if (code >= 0xD800 && code < 0xDC00) {
      if (bytes_.Peek() != '\\') lone(code);
      bytes_.Get();
      if (bytes_.Peek() != 'u') lone(code);
      bytes_.Get();
      const unsigned low = Hex4();
      if (low < 0xDC00 || low >= 0xE000) lone(code);
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(text_, code);
  }
}

// Searches the members in order, so with a repeated key the first one wins. Returns null when the
// key is absent.
const JsonValue* JsonValue::Find(const char* key) const {
  for (const auto& member : members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

namespace {

JsonValue ReadValue(JsonReader& reader, JsonToken token, int depth) {
  if (depth > kDeepest) reader.Fail(Pick("zu tief verschachtelt", "nested too deep"));
  JsonValue value;
  switch (token) {
    case JsonToken::kBeginObject:
      value.kind = JsonValue::Kind::kObject;
      token = reader.Next();
      if (token == JsonToken::kEndObject) return value;
      for (;;) {
        if (token != JsonToken::kString) reader.Unexpected();
        std::string key = reader.Text();
        reader.Expect(JsonToken::kColon);
        // Members are kept in the order they appear in the document. Each nested value goes one
        // level deeper.
        value.members.emplace_back(std::move(key), ReadValue(reader, reader.Next(), depth + 1));
        token = reader.Next();
        if (token == JsonToken::kEndObject) return value;
        if (token != JsonToken::kComma) reader.Unexpected();
        token = reader.Next();
      }
    case JsonToken::kBeginArray:
      value.kind = JsonValue::Kind::kArray;
      token = reader.Next();
      if (token == JsonToken::kEndArray) return value;
      for (;;) {
        value.items.push_back(ReadValue(reader, token, depth + 1));
        token = reader.Next();
        if (token == JsonToken::kEndArray) return value;
        if (token != JsonToken::kComma) reader.Unexpected();
        token = reader.Next();
      }
    case JsonToken::kString:
    case JsonToken::kNumber:
      value.kind = token == JsonToken::kString ? JsonValue::Kind::kString
                                               : JsonValue::Kind::kNumber;
      value.text = reader.Text();
      return value;
    case JsonToken::kTrue:
    case JsonToken::kFalse:
      value.kind = JsonValue::Kind::kBool;
      value.boolean = token == JsonToken::kTrue;
      return value;
    case JsonToken::kNull:
      // null leaves the value as it was default-constructed.
      return value;
    case JsonToken::kEnd:
      reader.Fail(Pick("unerwartetes Ende", "unexpected end"));
    default:
      reader.Unexpected();
  }
}

}  // namespace

// Reads one value starting with the token `first` and leaves whatever follows it unread.
JsonValue ReadJsonValue(JsonReader& reader, JsonToken first) {
  return ReadValue(reader, first, 0);
}

JsonValue ReadJsonDocument(JsonReader& reader) {
  // Unlike ReadJsonValue, this also requires that nothing but whitespace follows the value.
  JsonValue value = ReadValue(reader, reader.Next(), 0);
  if (reader.Next() != JsonToken::kEnd) {
    reader.Fail(Pick("weiterer Text nach dem Dokument", "more text after the document"));
  }
  return value;
}

}  // namespace report
