// The Sina minute answers (forex script text and A-share JSON) as the candle router reads
// them; rows written in the format the Sina minute endpoints answer.
#include <gtest/gtest.h>

#include "market_data/router/sina_minute_parsers.hpp"

using namespace quorvel;

namespace {

// 2024-03-05 10:00:00 China time.
constexpr std::int64_t k1000 = 1'709'604'000'000;

TEST(SinaMinuteParsers, ChinaTimesReadExactlyOrNotAtAll) {
  EXPECT_EQ(parse_china_datetime_ms(" 2024-03-05 10:00:00 "), k1000);
  for (const char* bad :
       {"2024-03-05", "2024-02-30 10:00:00", "2024-03-05 24:00:00", "2024/03/05 10:00:00", "2024-03-05 10:00:0x", ""})
    EXPECT_FALSE(parse_china_datetime_ms(bad)) << bad;
}

TEST(SinaMinuteParsers, ForexRowsAreSortedDeduplicatedAndCompleted) {
  const std::string body = R"(var _fx=([{"d":"2024-03-05 10:05:00","o":"7.2","h":"7.3","l":"7.1","c":"7.25"},)"
                           R"({"d":"2024-03-05 10:00:00","h":"7.0","l":"7.5","c":"7.2"},)"
                           R"({"d":"2024-03-05 10:00:00","o":"9","h":"9","l":"9","c":"9"},)"
                           R"({"d":"2024-03-05 10:10:00","o":"7.2","h":"7.3","l":"7.1","c":"0"},)"
                           R"({"d":17,"c":"7.2"},"not a row",)"
                           R"({"d":"2024-03-05 10:15:00","o":7.2,"h":7.4,"c":7.3}]);)";
  const auto bars = parse_sina_fx_minute_candles(body);
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  // Of two rows of one minute the first stays; a row without "o" opens at its close and
  // its high and low take the close in.
  EXPECT_EQ((*bars)[0].date_ms, k1000);
  EXPECT_EQ((*bars)[0].time, k1000 / 1000);
  EXPECT_DOUBLE_EQ((*bars)[0].open, 7.2);
  EXPECT_DOUBLE_EQ((*bars)[0].high, 7.2);
  EXPECT_DOUBLE_EQ((*bars)[0].low, 7.2);
  EXPECT_DOUBLE_EQ((*bars)[1].close, 7.25);
  // Numbers as JSON numbers; no "l": the low is the smaller of open and close.
  EXPECT_DOUBLE_EQ((*bars)[2].low, 7.2);
  EXPECT_DOUBLE_EQ((*bars)[2].volume, 0);
}

TEST(SinaMinuteParsers, FailuresNameTheAnswer) {
  struct Case {
    const char* body;
    const char* starts;
  } cases[] = {
      {"var _fx=(null);", "新浪外汇分钟线格式异常"},
      {"var _fx=([{\"d\":1}", "新浪外汇分钟线缺少结束符"},
      {"var _fx=([{\"d\":}]);", "解析新浪外汇分钟线 JSON 失败: "},
  };
  for (const auto& c : cases) {
    const auto r = parse_sina_fx_minute_candles(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().rfind(c.starts, 0), 0u) << r.error();
  }
  const auto cn = parse_sina_cn_minute_candles(R"({"day":"2024-03-05 10:00:00"})");
  ASSERT_FALSE(cn);
  EXPECT_EQ(cn.error().rfind("解析 A 股分钟 K 线失败: ", 0), 0u) << cn.error();
}

TEST(SinaMinuteParsers, AShareRowsKeepVolumeAndAmountAndDropZeroCloses) {
  const auto bars = parse_sina_cn_minute_candles(
      R"([{"day":"2024-03-05 10:00:00","open":"1685.000","high":"1690.990","low":"1680.010","close":"1688.880",)"
      R"("volume":"12x","amount":"208123456.50"},)"
      R"({"day":"2024-03-05 10:05:00","open":"1688.000","high":"1689.000","low":"1687.000","close":"0.00",)"
      R"("volume":"500"},)"
      R"({"day":"2024-03-05 10:10:00","open":" 1688.5","high":"1689.5","low":"1688","close":"1689","volume":"900"}])");
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 2u);
  EXPECT_DOUBLE_EQ((*bars)[0].volume, 0);  // unreadable: 0, the bar stays
  EXPECT_DOUBLE_EQ((*bars)[0].turnover, 208123456.5);
  EXPECT_DOUBLE_EQ((*bars)[1].open, 1689);  // " 1688.5" is not read (no trimming): open = close
  EXPECT_DOUBLE_EQ((*bars)[1].volume, 900);

  // The texts read as the Sina day lines read theirs: a leading '+' is a sign.
  const auto signed_texts = parse_sina_cn_minute_candles(
      R"([{"day":"2024-03-05 10:00:00","open":"+1685.5","close":"+1688","volume":"+7","amount":"1e-400"}])");
  ASSERT_TRUE(signed_texts) << signed_texts.error();
  EXPECT_DOUBLE_EQ(signed_texts->at(0).open, 1685.5);
  EXPECT_DOUBLE_EQ(signed_texts->at(0).close, 1688);
  EXPECT_DOUBLE_EQ(signed_texts->at(0).volume, 7);
  EXPECT_DOUBLE_EQ(signed_texts->at(0).turnover, 0);
}

}  // namespace
