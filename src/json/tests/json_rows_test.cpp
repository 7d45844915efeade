/*
 * Checks that read_json_rows hands each inner array to a callback as a span of scalars, and that
 * it tells JSON of the wrong shape from text that is not JSON. The callbacks copy what they need,
 * and the tests compare the copies once the read is over.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_rows.hpp"

using quorvel::json::JsonScalar;
using quorvel::json::kTreeRules;
using quorvel::json::read_json_rows;

TEST(JsonRows, EachInnerArrayAsScalars) {
  std::vector<std::vector<std::pair<int, std::string>>> rows;
  // The row is added before its scalars are looked at, so an empty inner array still leaves an
  // entry. Texts are copied into owned strings for use after the callback.
  auto collect = [&](std::span<const JsonScalar> row) {
    auto& r = rows.emplace_back();
    for (const auto& v : row) r.emplace_back(v.kind, std::string(v.text));
  };
  // Strings arrive decoded and numbers keep their spelling, as -2.5e1 shows. Nested arrays and
  // objects are reduced to a Container without text.
  ASSERT_TRUE(read_json_rows(R"( [[1,"a\u00e9",-2.5e1,null,true,[9],{"k":1}], [], ["x"]] )", kTreeRules, collect));
  using K = JsonScalar;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::pair<int, std::string>>{{K::Integer, "1"},
                                                               {K::String, "a\u00e9"},
                                                               {K::Number, "-2.5e1"},
                                                               {K::Null, ""},
                                                               {K::Bool, ""},
                                                               {K::Container, ""},
                                                               {K::Container, ""}}));
  EXPECT_TRUE(rows[1].empty());
  EXPECT_EQ(rows[2], (std::vector<std::pair<int, std::string>>{{K::String, "x"}}));

  auto none = [](std::span<const JsonScalar>) {};
  EXPECT_TRUE(read_json_rows("[]", kTreeRules, none));
  // Valid JSON of another shape; [[1],2] goes wrong at its second element.
  for (const char* shape : {"{}", "[1]", "[[1],2]", "[[],{}]", "\"x\""})
    EXPECT_EQ(read_json_rows(shape, kTreeRules, none).error(), "expected an array of arrays") << shape;
  // Not JSON at all: the reader's text, also after a wrong-shaped element.
  for (const char* bad : {"[[1],2", "[[1],[1e400]]", "[[1] x", "[2,[1,]]", "<html>", "[[\"\\q\"]]"})
    EXPECT_NE(read_json_rows(bad, kTreeRules, none).error(), "expected an array of arrays") << bad;
}

TEST(JsonRows, ScalarsLastTheRowAndCarryTheirValues) {
  // A first row longer than any before, of decoded strings: each text stays readable while
  // the row is handed over, however many strings follow it.
  std::string body = "[[";
  for (int i = 0; i < 40; ++i) body += (i ? ",\"s\\u00e9" : "\"s\\u00e9") + std::to_string(i) + "\"";
  body += "],[1.5,-7,\"2\"]]";
  std::vector<std::string> first;
  std::vector<double> numbers;
  ASSERT_TRUE(read_json_rows(body, kTreeRules, [&](std::span<const JsonScalar> row) {
    // An empty `first` marks the first row, whose 40 strings then fill it.
    if (first.empty()) {
      for (const auto& v : row) first.emplace_back(v.text);
    } else {
      for (const auto& v : row) numbers.push_back(v.number);
    }
  }));
  ASSERT_EQ(first.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(first[i], "s\u00e9" + std::to_string(i));
  // The string "2" carries the number 0.0: its text is not converted.
  EXPECT_EQ(numbers, (std::vector<double>{1.5, -7.0, 0.0}));
  // An integer beyond a double is refused in a row as anywhere else under these rules.
  EXPECT_EQ(read_json_rows("[[1" + std::string(400, '0') + "]]", kTreeRules, [](auto) {}).error(),
            "number overflow at byte 403");
}
