/*
 * Checks reading of typed values from parsed JSON on two sides: the exact message of each refusal,
 * and records whose fields come out alike from an object or an array. Each refusal case pairs a
 * JSON text with a read, and error_of turns what the read throws into text to compare.
 */
#include "json/json_decode.hpp"

#include <gtest/gtest.h>

using namespace quorvel::decode;

namespace {
// A read that succeeds gives "no error", which matches none of the expected messages. An exception
// of another type passes through and fails the test by itself.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "no error";
}
}  // namespace

TEST(JsonDecode, MismatchDescriptions) {
  struct Case {
    const char* json;
    std::function<void(const Json&)> read;
    const char* error;
  } cases[] = {
      {"true", [](const Json& v) { as_string(v); }, "invalid type: boolean `true`, expected a string"},
      {"1.0", [](const Json& v) { as_string(v); }, "invalid type: floating point `1.0`, expected a string"},
      {"{}", [](const Json& v) { as_i64(v); }, "invalid type: map, expected i64"},
      {"18446744073709551615", [](const Json& v) { as_i64(v); },
       "invalid value: integer `18446744073709551615`, expected i64"},
      {"\"x\"", [](const Json& v) { as_f64(v); }, "invalid type: string \"x\", expected f64"},
      {"\"x\"", [](const Json& v) { as_string_list(v); }, "invalid type: string \"x\", expected a sequence"},
      {"[\"a\",1]", [](const Json& v) { as_string_list(v); }, "invalid type: integer `1`, expected a string"},
      {"{\"a\":1}",
       [](const Json& v) {
         // Index 1 points into the name list, so the message names `b`.
         RecordReader r(v, "Rec", {"a", "b"});
         r.required(1);
       },
       "missing field `b`"},
      {"[1]",
       [](const Json& v) {
         // The constructor alone must throw here, before a field is asked for.
         RecordReader r(v, "Rec", {"a", "b"});
       },
       "invalid length 1, expected struct Rec with 2 elements"},
      {"[1,2,3]",
       [](const Json& v) {
         RecordReader r(v, "Rec", {"a", "b"});
       },
       "invalid length 3, expected fewer elements in array"},
      {"\"s\"", [](const Json& v) { RecordReader r(v, "Rec", {"a"}); },
       "invalid type: string \"s\", expected struct Rec"},
  };
  for (const auto& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(error_of([&] { c.read(v); }), c.error) << c.json;
  }
}

TEST(JsonDecode, RecordsReadFromObjectsOrArrays) {
  // The object has its keys in reverse order and an extra `zzz`, so it matches by name, while the
  // array matches by position.
  const Json obj = Json::parse(R"({"b":"y","a":"x","zzz":1})");
  const Json arr = Json::parse(R"(["x","y"])");
  for (const Json* v : {&obj, &arr}) {
    RecordReader r(*v, "Rec", {"a", "b"});
    EXPECT_EQ(as_string(r.required(0)), "x");
    EXPECT_EQ(as_string(r.required(1)), "y");
  }
  const Json partial = Json::parse(R"({"a":"x"})");
  RecordReader r(partial, "Rec", {"a", "b"});
  EXPECT_EQ(r.optional(1), nullptr);
}
