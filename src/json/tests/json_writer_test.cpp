#include "json/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <cstring>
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
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.0, "0.0"},          {-0.0, "-0.0"},       {1.0, "1.0"},     {3.0, "3.0"},
      {0.1, "0.1"},          {10.5, "10.5"},       {-2.125, "-2.125"}, {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},    {123456789.25, "123456789.25"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(dbl(c.in), c.out) << c.in;
}

TEST(JsonWriter, RandomDoublesRoundTrip) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const auto text = dbl(v);
    EXPECT_EQ(nlohmann::json::parse(text).get<double>(), v) << text;
  }
}

TEST(JsonWriter, StringsAreEscapedAndAlwaysValidUtf8) {
  EXPECT_EQ(str("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(str("\n\t\x01"), R"("\n\t\u0001")");
  EXPECT_EQ(str("行情"), "\"行情\"");
  EXPECT_EQ(str("a\xff" "b"), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(str("\xE8\xA1"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");  // truncated sequence
  EXPECT_TRUE(nlohmann::json::accept(str("x\xC0\xAFy")));
}

TEST(JsonWriter, ObjectsAndArraysKeepWrittenOrder) {
  JsonWriter w;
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
      .end_object();
  EXPECT_EQ(w.str(), R"({"z":1,"a":"x","list":[true,null,2.5,{}],"raw":[1,2]})");
}
