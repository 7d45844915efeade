/*
 * Checks the text that the writer functions produce: shortest doubles, escaped strings, and the
 * commas and order of nested containers. Fixed cases pin exact output, while seeded random values
 * are read back by nlohmann's parser or compared with std::to_chars. The last test covers the
 * nesting check of json_depth.hpp.
 */
#include "json/json_writer.hpp"
#include "json/json_depth.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using quorvel::json::JsonWriter;
using quorvel::json::write_double;
using quorvel::json::write_string;

namespace {
std::string dbl(double v) {
  std::string s;
  write_double(s, v);
  return s;
}
std::string str(std::string_view v) {
  std::string s;
  write_string(s, v);
  return s;
}
}  // namespace

TEST(JsonWriter, DoublesTakeTheShortestFormThatReadsBack) {
  // Zero keeps its sign, and 1e21 and 1.5e-7 lie outside the plain decimal range. NaN and the
  // infinities have no JSON number, hence null.
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {3.0, "3.0"},
      {0.1, "0.1"},
      {10.5, "10.5"},
      {-2.125, "-2.125"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {123456789.25, "123456789.25"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbl(c.in), c.out) << c.in;
}

TEST(JsonWriter, RandomDoublesRoundTrip) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, unlike random values, reach exponents across the whole range of a double.
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // These would be written as null, which cannot be read back as a double.
    if (!std::isfinite(v)) continue;
    const auto text = dbl(v);
    EXPECT_EQ(nlohmann::json::parse(text).get<double>(), v) << text;
  }
}

TEST(JsonWriter, CentValuesKeepTheGeneralShortestText) {
  // The general form: shortest fixed digits, ".0" for integral values.
  const auto general = [](double v) {
    // 64 characters are enough because the loop below passes in values from 1e-5 up to, but not
    // including, 1e16.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  };
  std::mt19937_64 rng(11);
  // Most of these lie at or near 0.01 and 1e13, the bounds of the cents path in put_double. The
  // nextafter values are one step away from a whole cent and must keep their long digits.
  std::vector<double> values = {0.01,
                                0.05,
                                0.1,
                                0.5,
                                1.0,
                                9.99,
                                10.0,
                                0.009999999999999998,
                                1e13 - 0.01,
                                1e13 - 0.001,
                                1e13,
                                123456789012.34,
                                std::nextafter(0.01, 1.0),
                                std::nextafter(12.34, 0.0)};
  for (int i = 0; i < 200000; ++i) {
    // A random power of two up to 2^50 spreads the cents over all sizes, to about 1.1e13 after the
    // division, slightly past the upper bound.
    const std::uint64_t scale = std::uint64_t{1} << (rng() % 51);
    values.push_back(static_cast<double>(rng() % scale) / 100.0);
    // Thousandths are mostly not whole cents, so they exercise the general path.
    values.push_back(static_cast<double>(rng() % 100000000) / 1000.0);
  }
  for (double v : values) {
    if (v < 1e-5) continue;  // below the fixed-notation range
    if (v >= 1e16) continue;
    ASSERT_EQ(dbl(v), general(v)) << v;
    ASSERT_EQ(dbl(-v), "-" + general(v)) << v;
  }
}

TEST(JsonWriter, StringsAreEscapedAndAlwaysValidUtf8) {
  EXPECT_EQ(str("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(str("\n\t\x01"), R"("\n\t\u0001")");
  EXPECT_EQ(str("行情"), "\"行情\"");
  // The literal is split because "\xffb" would be read as one longer hex escape.
  EXPECT_EQ(str("a\xff"
                "b"),
            "\"a\xEF\xBF\xBD"
            "b\"");
  // Each byte of the broken sequence gets its own U+FFFD, so two bytes give two.
  EXPECT_EQ(str("\xE8\xA1"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");  // truncated sequence
  EXPECT_TRUE(nlohmann::json::accept(str("x\xC0\xAFy")));
}

TEST(JsonWriter, ObjectsAndArraysKeepWrittenOrder) {
  JsonWriter w;
  // The commas come from the writer: one between elements, none after a key or an opening bracket.
  // raw("[1,2]") counts as a single value, so a comma follows it before "none".
  w.begin_object()
      .field("z", 1)
      .field("a", "x")
      .key("list")
      .begin_array()
      .value(true)
      .null()
      .value(2.5)
      .begin_object()
      .end_object()
      .end_array()
      .key("raw")
      .raw("[1,2]")
      .field("none", std::optional<std::int64_t>{})
      .field("some", std::optional<std::string>{"s"})
      .end_object();
  EXPECT_EQ(w.str(), R"({"z":1,"a":"x","list":[true,null,2.5,{}],"raw":[1,2],"none":null,"some":"s"})");
}

TEST(JsonDepth, DeepNestingIsRefusedAndStringsDoNotCount) {
  using quorvel::json::nesting_deeper_than;
  // The text opens four levels: object, array, object, array. The limit itself is allowed, so 4
  // passes and 3 does not.
  EXPECT_FALSE(nesting_deeper_than(R"({"a":[1,{"b":[]}]})", 4));
  EXPECT_TRUE(nesting_deeper_than(R"({"a":[1,{"b":[]}]})", 3));
  // One real array; the second string starts with an escaped quote, which must not end it.
  EXPECT_FALSE(nesting_deeper_than(R"(["[[[[[[","\"[[[["])", 1));
  // The brackets are left unclosed: opening them is enough to exceed the limit.
  EXPECT_TRUE(nesting_deeper_than(std::string(100000, '['), 256));
  EXPECT_FALSE(nesting_deeper_than(std::string(256, '[') + std::string(256, ']')));
}
