#pragma once

#include "report/ByteReader.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace report {

// A document that is no valid JSON, or not the JSON its reader expects:
// what is wrong and where, the line and the column (in bytes) from 1.
class JsonError : public std::exception {
 public:
  JsonError(std::int64_t line, std::int64_t column, QString message)
      : line_(line), column_(column), message_(std::move(message)) {}

  std::int64_t Line() const noexcept { return line_; }
  std::int64_t Column() const noexcept { return column_; }
  // What is wrong, without the position.
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return "invalid JSON"; }

 private:
  std::int64_t line_;
  std::int64_t column_;
  QString message_;
};

enum class JsonToken {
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

// The tokens of a JSON document, read as a stream: memory stays bounded
// however long the document, and the caller decides what to keep.
class JsonReader {
 public:
  // Reads from `bytes`, which must outlive the reader.
  explicit JsonReader(ByteReader& bytes) : bytes_(bytes) {}

  // The next token. Throws JsonError for anything JSON does not allow: a
  // bad number, an unknown or incomplete escape, a lone surrogate, a
  // control character inside a string. A string's bytes are kept as they
  // come (an export may hold names that are not UTF-8); escapes become
  // UTF-8.
  JsonToken Next();
  // The bytes of the last string token, or the text of the last number.
  const std::string& Text() const { return text_; }
  // Where the last token began.
  std::int64_t Line() const { return line_; }
  std::int64_t Column() const { return column_; }

  // Throws JsonError with `message` at the last token's start.
  [[noreturn]] void Fail(const QString& message) const;
  // Throws the error of an unexpected token at the last token's start.
  [[noreturn]] void Unexpected() const;
  // Takes the next token; throws (Unexpected) when it is not `token`.
  void Expect(JsonToken token);
  // Takes the rest of a value whose first token `first` has been taken.
  void SkipValue(JsonToken first);

 private:
  [[noreturn]] void FailHere(const QString& message) const;
  void Word(const char* rest);
  void Number(int first);
  unsigned Hex4();
  void String();

  ByteReader& bytes_;
  std::string text_;
  std::int64_t line_ = 1;
  std::int64_t column_ = 1;
};

// A whole JSON value in memory, its numbers as their text so that sums of
// them stay exact at any size.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // A number's text or a string's bytes.
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member `key` of an object; nullptr when there is none.
  const JsonValue* Find(const char* key) const;
};

// Reads the rest of a value whose first token `first` has been taken,
// nested at most 64 deep. Throws JsonError.
JsonValue ReadJsonValue(JsonReader& reader, JsonToken first);

// Reads one document, a value and nothing after it but blanks, nested at
// most 64 deep. Throws JsonError.
JsonValue ReadJsonDocument(JsonReader& reader);

}  // namespace report
