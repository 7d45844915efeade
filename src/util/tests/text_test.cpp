#include "util/text.hpp"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  abc  ", "abc"},
      {"\u3000600519.SH\u00A0", "600519.SH"},
      {"\t\n x y \r", "x y"},
      {"\u2003\u205F", ""},
      {"", ""},
      {"\u200Bzero-width\u200B", "\u200Bzero-width\u200B"},  // not White_Space
      {"\xff abc \xff", "\xff abc \xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_ws(c.in), c.out) << c.in;
  EXPECT_TRUE(is_blank(" \u3000 "));
  EXPECT_FALSE(is_blank(" a "));
}

TEST(Text, Utf8CountingAndSlicing) {
  EXPECT_EQ(utf8_count("行情ab"), 4u);
  EXPECT_EQ(utf8_prefix("行情ab", 1), "行");
  EXPECT_EQ(utf8_suffix("行情ab", 3), "情ab");
  EXPECT_EQ(utf8_suffix("ab", 5), "ab");
  EXPECT_EQ(ascii_upper("btcusdt.crypto"), "BTCUSDT.CRYPTO");
}

TEST(Text, WellFormedUtf8Sequences) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"\xC3\xA9", 2},     {"\xE8\xA1\x8C", 3}, {"\xF0\x9F\x98\x80", 4}, {"\xF4\x8F\xBF\xBF", 4}, {"\xC0\xAF", 0},
      {"\xE0\x80\xAF", 0}, {"\xED\xA0\x80", 0}, {"\xF4\x90\x80\x80", 0}, {"\xE8\xA1", 0},         {"\x80", 0},
      {"\xFF", 0},         {"\xE8\x41\x8C", 0},
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(utf8_sequence_length(s, 0), n) << s;
}
