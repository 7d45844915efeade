/*
 * Drives JsonReader through records, untyped trees, integer limits and its two rule sets,
 * comparing values on success and exact messages on refusal. read_row is the model of a record
 * reader: it walks the keys, reads or skips each value, reports a missing required key and then
 * calls finish to refuse trailing text. The helpers turn a JsonReadError into text or nullopt, so
 * tables can hold accepted and refused inputs side by side.
 */
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json/json_reader.hpp"
#include "util/number_reading.hpp"

using quorvel::json::JsonReader;
using quorvel::json::JsonReadError;

namespace {

// `code` is required and the other two may be absent or null. Its default of 0 is also a valid
// value, so the struct alone cannot show that the key was missing.
struct Row {
  std::int32_t code = 0;
  std::optional<std::string> message;
  std::optional<double> price;
};

// A record of three known keys; every other key is skipped.
Row read_row(std::string_view text) {
  JsonReader r(text);
  Row row;
  bool has_code = false;
  // Each branch consumes the value that belongs to the key, which leaves the reader at the next
  // member; an unknown key needs skip() for the same reason.
  r.read_object([&](std::string_view key) {
    if (key == "code") {
      row.code = r.read_i32();
      has_code = true;
    } else if (key == "message") {
      row.message = r.read_opt_string();
    } else if (key == "price") {
      row.price = r.read_opt_f64();
    } else {
      r.skip();
    }
  });
  // Runs after the closing brace, so the reported position lies just past it: column 16 for the 15
  // characters of {"message":"m"}.
  if (!has_code) r.fail_missing("code");
  // Trailing whitespace is accepted, but a second value or a stray character is refused.
  r.finish();
  return row;
}

// An accepted text gives an empty string, which no case in the table below expects.
std::string error_of(std::string_view text) {
  try {
    read_row(text);
  } catch (const JsonReadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(JsonReader, ReadsRecordsAndSkipsUnknownKeys) {
  const Row r = read_row(
      " {\"extra\": {\"deep\": [1, 2.5, \"x\", null, true, {\"k\": []}]}, \"code\": -7,"
      " \"message\": \"\\u4f60\\u597d \\ud83d\\ude00 \\\"q\\\" \\n\", \"price\": 12} \r\n");
  EXPECT_EQ(r.code, -7);
  EXPECT_EQ(r.message, "你好 😀 \"q\" \n");
  EXPECT_EQ(r.price, 12.0);

  const Row nulls = read_row(R"({"code":0,"message":null,"price":null})");
  EXPECT_FALSE(nulls.message);
  EXPECT_FALSE(nulls.price);
  EXPECT_EQ(read_row(R"({"code":1,"price":-1.5e-3})").price, -1.5e-3);
  // A magnitude too small for a double becomes zero, whereas 1e999 in the next test is out of
  // range.
  EXPECT_EQ(read_row(R"({"code":1,"price":1e-400})").price, 0.0);
}

TEST(JsonReader, RefusesWhatDoesNotFitTheRecord) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"code":"0"})", "invalid type: string \"0\", expected i32 at line 1 column 9"},
      {R"({"code":1.0})", "invalid type: floating point `1.0`, expected i32 at line 1 column 9"},
      {R"({"code":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 9"},
      {R"({"code":0,"code":1})", "duplicate field `code` at line 1 column 11"},
      {R"({"code":0,"x":1,"x":2})", "duplicate field `x` at line 1 column 17"},
      {R"({"code":0,"\u0063ode":1})", "duplicate field `code` at line 1 column 11"},
      {R"({"message":"m"})", "missing field `code` at line 1 column 16"},
      {R"({"code":0} {"code":1})", "trailing characters at line 1 column 12"},
      {R"({"code":0}x)", "trailing characters at line 1 column 11"},
      {R"({"code":0,})", "trailing comma at line 1 column 11"},
      {R"({"code":0)", "EOF while parsing an object at line 1 column 10"},
      {R"([])", "invalid type: sequence, expected a map at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {R"({"code":01})", "expected `,` or `}` at line 1 column 10"},
      {R"({"code":0,"price":1e999})", "number out of range at line 1 column 19"},
      {R"({"code":0,"price":"1.5"})", "invalid type: string \"1.5\", expected f64 at line 1 column 19"},
      {"{\"code\":0,\"message\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 23"},
      {"{\"code\":0,\"message\":\"\xff\"}", "invalid unicode code point at line 1 column 22"},
      {R"({"code":0,"message":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 28"},
      {"{\n\"code\": true}", "invalid type: boolean `true`, expected i32 at line 2 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonReader, UntypedValuesKeepNumbersAndRefuseRepeatedKeys) {
  // 18446744073709551615 is the largest 64-bit unsigned value and must not turn into a double.
  // 2.50 comes back from dump() as 2.5, since the value is kept and not its spelling.
  JsonReader r(R"({"a":[1,-2,18446744073709551615,2.50,"t",null,false],"b":{"c":{}}})");
  const auto v = r.read_value();
  r.finish();
  EXPECT_TRUE(v["a"][0].is_number_integer());
  EXPECT_EQ(v["a"][1].get<std::int64_t>(), -2);
  EXPECT_TRUE(v["a"][2].is_number_unsigned());
  EXPECT_TRUE(v["a"][3].is_number_float());
  EXPECT_EQ(v.dump(), R"({"a":[1,-2,18446744073709551615,2.5,"t",null,false],"b":{"c":{}}})");

  // The repeat sits in an object inside an array, so the check has to hold below the top level as
  // well.
  JsonReader dup(R"({"rows":[{"k":1,"k":2}]})");
  EXPECT_THROW(dup.read_value(), JsonReadError);
  // Nesting beyond any real answer is refused instead of exhausting the stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  JsonReader deep_reader(deep);
  EXPECT_THROW(deep_reader.read_value(), JsonReadError);
  // The same nesting inside a member checks that skip() is bound by a depth limit too, although it
  // builds no value.
  const std::string deep_member = "{\"code\":0,\"x\":" + deep + "}";
  JsonReader deep_skip(deep_member);
  EXPECT_THROW(deep_skip.skip(), JsonReadError);
}

TEST(JsonReader, IntegersReadWithinTheirTypesRange) {
  // Each typed read gives what the text reader gives for the same digits, at both ends of
  // every range, for short numbers (read from the scan) and long ones (read from the text).
  const auto read = [](std::string_view text,
                       auto read_one) -> std::optional<decltype(read_one(std::declval<JsonReader&>()))> {
    try {
      // finish() is not called, so the typed read alone decides between a value and nullopt.
      JsonReader r(text);
      return read_one(r);
    } catch (const JsonReadError&) {
      return std::nullopt;
    }
  };
  // Limits stand beside their neighbours: 2147483647 fits i32 and 2147483648 does not.
  // 9999999999999999999 has 19 digits like the i64 maximum, yet fits u64 alone, so the digit count
  // cannot decide the range.
  for (const char* text : {"0",
                           "-0",
                           "7",
                           "-7",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "4294967295",
                           "9223372036854775807",
                           "9223372036854775808",
                           "-9223372036854775808",
                           "-9223372036854775809",
                           "9999999999999999999",
                           "-9999999999999999999",
                           "10000000000000000000",
                           "18446744073709551615",
                           "18446744073709551616",
                           "-18446744073709551616",
                           "123456789012345678901234567890"}) {
    EXPECT_EQ(read(text, [](JsonReader& r) { return r.read_i32(); }), quorvel::read_integer<std::int32_t>(text))
        << text;
    EXPECT_EQ(read(text, [](JsonReader& r) { return r.read_i64(); }), quorvel::read_integer<std::int64_t>(text))
        << text;
    EXPECT_EQ(read(text, [](JsonReader& r) { return r.read_u64(); }), quorvel::read_integer<std::uint64_t>(text))
        << text;
  }
  JsonReader r("-0");
  try {
    r.read_u64();
    // Without this line, a read that accepted -0 would let the test pass unnoticed.
    ADD_FAILURE() << "-0 read as unsigned";
  } catch (const JsonReadError& e) {
    EXPECT_STREQ(e.what(), "invalid value: integer `-0`, expected u64 at line 1 column 1");
  }
}

TEST(JsonReader, RecordAndTreeRulesDifferWhereTheCallersDo) {
  using quorvel::json::kRecordRules;
  using quorvel::json::kTreeRules;
  // Gives the dumped value or the error text. The dump is taken before finish(), but a throw there
  // replaces it, so "[1] [" yields the trailing-text error and not [1].
  const auto outcome = [](std::string_view text, const quorvel::json::ReadOptions& rules) {
    try {
      JsonReader r(text, rules);
      const std::string v = r.read_value().dump();
      r.finish();
      return v;
    } catch (const JsonReadError& e) {
      return std::string(e.what());
    }
  };
  // Empty nested arrays dump to the text they were read from, so the same string serves as input
  // and as expected output.
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // Record rules allow 256 levels and tree rules 512. Record errors count columns from one and
  // tree errors count bytes from zero, so the bracket in [1,] is column 4 or byte 3. For 1e999 the
  // record position is the start of the number, while byte 11 is just past its end. Tree rules let
  // the last of two equal keys win.
  const struct {
    std::string text, record, tree;
  } cases[] = {
      {R"({"k":1,"k":2})", "duplicate field `k` at line 1 column 8", R"({"k":2})"},
      {nested(256), nested(256), nested(256)},
      {nested(257), "recursion limit exceeded at line 1 column 257", nested(257)},
      {nested(513), "recursion limit exceeded at line 1 column 257", "nesting too deep at byte 512"},
      {"[1,]", "trailing comma at line 1 column 4", "invalid value at byte 3"},
      {"{\"a\":\n1e999}", "number out of range at line 2 column 1", "number overflow at byte 11"},
      {"[1] [", "trailing characters at line 1 column 5", "unexpected text after the value at byte 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.text, kRecordRules), c.record) << c.text;
    EXPECT_EQ(outcome(c.text, kTreeRules), c.tree) << c.text;
  }
  // A number beyond a double where it is only skipped: passed over in records, refused in trees.
  for (const auto* rules : {&kRecordRules, &kTreeRules}) {
    JsonReader r(R"({"code":0,"x":[1e999]})", *rules);
    bool refused = false;
    try {
      r.read_object([&](std::string_view key) { key == "code" ? (void)r.read_i32() : r.skip(); });
    } catch (const JsonReadError& e) {
      refused = true;
      EXPECT_STREQ(e.what(), "number overflow at byte 20");
    }
    // The flag must match the rule set in both directions: a tree reader that accepts the number
    // fails here, and so does a record reader that refuses it.
    EXPECT_EQ(refused, rules == &kTreeRules);
  }
}
