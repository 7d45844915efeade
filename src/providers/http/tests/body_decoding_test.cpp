#include <gtest/gtest.h>

#include "providers/http/body_decoding.hpp"
#include "providers/http/url_encoding.hpp"

using namespace quorvel::http;

TEST(BodyDecoding, CharsetParameter) {
  const struct {
    const char* content_type;
    const char* charset;
  } cases[] = {
      {"text/html; charset=GBK", "gbk"},
      {"application/json;charset=\"UTF-8\"", "utf-8"},
      {"text/plain; format=flowed; Charset = gb2312 ;x=1", "gb2312"},
      {"application/json", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(charset_of(c.content_type), c.charset) << c.content_type;
}

TEST(BodyDecoding, DeclaredCharsetsAndInvalidBytes) {
  const std::string gbk = "\xCC\xDA\xD1\xB6";  // 腾讯 in GBK
  const struct {
    std::string bytes;
    const char* charset;
    std::string text;
  } cases[] = {
      {gbk, "GBK", "腾讯"},
      {gbk, "gb2312", "腾讯"},
      {gbk, "gb18030", "腾讯"},
      {gbk + "\xCC", "gbk", "腾讯\xEF\xBF\xBD"},  // cut short at the end
      {"a\xFF"
       "b",
       "gbk",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xCC\xDA", "utf-8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ok \xE2\x82\xAC", "", "ok \xE2\x82\xAC"},
      {"\xED\xA0\x80x", "utf-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // a surrogate
      {"plain", "no-such-charset", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.text) << c.charset;
}

TEST(BodyDecoding, ExcerptsAreCappedAndFreeOfControls) {
  EXPECT_EQ(body_excerpt("  line1\r\nline2\x1b[31m\t  "), "line1  line2 [31m");
  EXPECT_EQ(body_excerpt("\xC2\x85x\x7F"), "x");
  EXPECT_EQ(body_excerpt(std::string(500, 'a'), 10), "aaaaaaaaaa…");
  EXPECT_EQ(body_excerpt("错误错误错误", 2), "错误…");
  EXPECT_EQ(body_excerpt("\xFF", 5), "\xEF\xBF\xBD");
}

TEST(UrlEncoding, EveryReservedByteIsEncoded) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("../a b?c=d&e#f/+%"), "..%2Fa%20b%3Fc%3Dd%26e%23f%2F%2B%25");
  EXPECT_EQ(percent_encode("腾"), "%E8%85%BE");
  EXPECT_EQ(encode_query({{"q", "sh600519,sz000001"}, {"a&b", ""}}), "q=sh600519%2Csz000001&a%26b=");
  EXPECT_EQ(with_query("https://h/p?x=1", {{"y", "2"}}), "https://h/p?x=1&y=2");
  EXPECT_EQ(with_query("https://h/p", {}), "https://h/p");
}
