// The JSON reader of --from and --merge: strings come back as their exact
// bytes, and what JSON does not allow is refused where it stands.

#include "report/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes of the one string `json` holds; throws JsonError.
std::string StringOf(const std::string& json) {
  report::ByteReader bytes(json);
  report::JsonReader reader(bytes);
  const report::JsonValue value = report::ReadJsonDocument(reader);
  EXPECT_EQ(value.kind, report::JsonValue::Kind::kString) << json;
  return value.text;
}

TEST(JsonReaderTest, EscapesGiveTheirBytes) {
  struct Case {
    const char* json;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // A surrogate pair, as python3 -m json.tool writes what is beyond U+FFFF.
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("a\uD83D\uDE00b")", "a\xF0\x9F\x98\x80" "b"},
      {R"("\/x\/")", "/x/"},
      {R"("\"\\\b\f\n\r\t")", "\"\\\b\f\n\r\t"},
      {R"("sp\u00e4t \u20ac")", "sp\xC3\xA4t \xE2\x82\xAC"},
      {R"("\u0000")", std::string(1, '\0')},
      // Names that are not UTF-8 stay the file system's bytes.
      {"\"caf\xE9\"", "caf\xE9"},
      {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(StringOf(c.json), c.bytes) << c.json;
    } catch (const report::JsonError& error) {
      ADD_FAILURE() << c.json << ": " << error.Message().toStdString();
    }
  }
}

TEST(JsonReaderTest, RefusesWhatJsonDoesNotAllowWhereItStands) {
  struct Case {
    const char* json;
    std::int64_t line;
    std::int64_t column;
  };
  const std::vector<Case> cases = {
      {R"("\x")", 1, 2},             // no such escape
      {R"("ab\')", 1, 4},
      {R"("\u12")", 1, 6},           // four digits needed
      {R"("\u12G4")", 1, 6},
      {R"("\ud83d")", 1, 2},         // lone surrogates
      {R"("\ude00")", 1, 2},
      {R"("\ud83dx")", 1, 2},
      {R"("\ud83d\u0041")", 1, 2},
      {R"("\ud83d\n")", 1, 2},
      {"\n  \"a\tb\"", 2, 5},        // a raw control character
      {"\"open", 1, 6},
      {"[1,\n 01]", 2, 3},           // numbers as JSON writes them
      {"[1.]", 1, 4},
      {"[-]", 1, 3},
      {"[1e]", 1, 4},
      {"[tru]", 1, 2},
      {"[1] 2", 1, 5},
      {"{\"a\" 1}", 1, 6},
      {"[1,]", 1, 4},
  };
  for (const Case& c : cases) {
    report::ByteReader bytes{std::string_view(c.json)};
    report::JsonReader reader(bytes);
    try {
      report::ReadJsonDocument(reader);
      ADD_FAILURE() << c.json << " was taken";
    } catch (const report::JsonError& error) {
      EXPECT_EQ(error.Line(), c.line) << c.json;
      EXPECT_EQ(error.Column(), c.column) << c.json << ": " << error.Message().toStdString();
      EXPECT_FALSE(error.Message().isEmpty()) << c.json;
    }
  }
}

// Numbers keep their digits: a 128-bit byte count is read exactly.
TEST(JsonReaderTest, NumbersKeepTheirText) {
  const std::string json = R"({"n": 340282366920938463463374607431768211455, "f": -1.5e+3, "z": 0})";
  report::ByteReader bytes(json);
  report::JsonReader reader(bytes);
  const report::JsonValue value = report::ReadJsonDocument(reader);
  ASSERT_NE(value.Find("n"), nullptr);
  EXPECT_EQ(value.Find("n")->text, "340282366920938463463374607431768211455");
  EXPECT_EQ(value.Find("f")->text, "-1.5e+3");
  EXPECT_EQ(value.Find("z")->text, "0");
  EXPECT_EQ(value.Find("x"), nullptr);
}

}  // namespace
