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
