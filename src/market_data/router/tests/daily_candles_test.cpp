// The daily requests of the four daily providers as the fake services receive them, and
// how their failures are classified.
#include <gtest/gtest.h>

#include "market/china_time.hpp"
#include "market_data/router/daily_candles.hpp"
#include "market_data/router/tests/market_fakes.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;

namespace {

class DailyCandles : public MarketFakes {
protected:
  // `before` is in Unix milliseconds; left empty, the request has no end bound. The call blocks
  // until the coroutine finishes on the application's runtime, so the server's request log can be
  // read right after it.
  ProviderResult<CandleList> fetch(const std::string& provider, const std::string& code, const std::string& adjust,
                                   const std::string& key = "", std::optional<std::int64_t> before = {}) {
    return run(fetch_daily_candles(app->state, provider, code, adjust, key, before));
  }
};

TEST_F(DailyCandles, RefusalsComeBeforeAnyRequest) {
  struct Case {
    const char* provider;
    const char* code;
    const char* key;
    const char* message;
  } cases[] = {
      {"TickFlow", "600519.SH", "", "unknown daily provider: TickFlow"},
      {"sina", "600519.SH", "", "unknown daily provider: sina"},
      {"fuyao", "600519.SH", "", "fuyao requires API key and CN symbol"},
      {"fuyao", "00700.HK", "fy-key", "fuyao requires API key and CN symbol"},
  };
  // The two fuyao cases show that either condition alone refuses: a CN symbol without a key, or a
  // key with a Hong Kong symbol.
  for (const auto& c : cases) {
    const auto r = fetch(c.provider, c.code, "forward", c.key);
    ASSERT_FALSE(r) << c.provider;
    EXPECT_EQ(r.error(), (ProviderError{ProviderErrorKind::Unsupported, c.message}));
  }
  const auto tencent = fetch("tencent", "AAPL.US", "forward");
  EXPECT_EQ(tencent.error(), (ProviderError{ProviderErrorKind::Unsupported, "腾讯日K不支持该标的: AAPL.US"}));
  // Counted once after all five calls, so a single request from any of them fails the test.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DailyCandles, TickFlowAsksForTwoAndAHalfThousandBarsEndingBefore) {
  server.on_get("/v1/klines", FakeReply::json(provider_fixture("tickflow", "klines_600519.json")));
  const auto r = fetch("tickflow", "600519.SH", "None", "", 1'700'000'000'123);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r.value().empty());
  const auto q = server.requests().back();
  // The whole target is compared, which pins parameter order and shows that "None" still goes out
  // as adjust=forward. The end time stays in milliseconds.
  EXPECT_EQ(q.target, "/v1/klines?symbol=600519.SH&period=1d&count=2500&adjust=forward&end_time=1700000000123");

  // The failure is in the JSON body's code, not the HTTP status, and its message must come through
  // unchanged.
  server.on_get("/v1/klines", FakeReply::json(R"({"code":404,"message":"symbol not found","data":null})"));
  EXPECT_EQ(fetch("tickflow", "XYZ.SH", "none").error(),
            (ProviderError{ProviderErrorKind::NotFound, "symbol not found"}));
  // Here the HTTP status decides, as the body is plain text with no code to read.
  server.on_get("/v1/klines", FakeReply::text("slow down", "text/plain", 429));
  EXPECT_EQ(fetch("tickflow", "600519.SH", "none").error().kind, ProviderErrorKind::RateLimited);
}

TEST_F(DailyCandles, TencentParameterCarriesTheChinaEndDateAndTheAdjustmentKey) {
  server.on_get("/appstock/app/fqkline/get", FakeReply::json(provider_fixture("tencent", "kline_hk00001_qfq.json")));
  // 20:30 UTC on 4 March 2024 is already 5 March in China.
  const auto r = fetch("tencent", "00001.HK", "forward", "", 1'709'584'200'000);
  ASSERT_TRUE(r) << r.error().message;
  auto q = server.requests().back();
  // 20:30 UTC plus eight hours is 04:30 on the next day, hence 03-05; a UTC date would give 03-04.
  EXPECT_EQ(q.param("param"), "hk00001,day,,2024-03-05,1000,qfq");
  EXPECT_EQ(q.header("Referer"), "https://gu.qq.com/");
  (void)fetch("tencent", "600519.SH", "none");
  // Without an end date or adjustment the fields are left empty but their commas stay, so the
  // count keeps its position.
  EXPECT_EQ(server.requests().back().param("param"), "sh600519,day,,,1000,");
}

TEST_F(DailyCandles, YahooAsksForTenYearsEndingNowOrBefore) {
  server.on_get("/v8/finance/chart/AAPL",
                FakeReply::json(provider_fixture("yahoo", "chart_AAPL_2020-01-02_daily.json")));
  ASSERT_TRUE(fetch("yahoo", "AAPL.US", "forward", "", 1'600'000'000'999));
  auto q = server.requests().back();
  EXPECT_EQ(q.param("period2"), "1600000000");
  // A year counts as 365 days, leap days ignored: 1600000000 - 315360000 = 1284640000. Both bounds
  // are whole seconds, so the 999 ms are dropped.
  EXPECT_EQ(q.param("period1"), std::to_string(1'600'000'000 - 10 * 31'536'000));
  EXPECT_EQ(q.param("interval"), "1d");
  const std::int64_t now_s = unix_now_ms() / 1000;
  ASSERT_TRUE(fetch("yahoo", "AAPL.US", "forward", "", (now_s + 86'400) * 1000));  // in the future: now
  // The clock was read before the call, so two seconds of drift are allowed; an uncapped end would
  // be 86400 over.
  EXPECT_LE(std::stoll(*server.requests().back().param("period2")) - now_s, 2);
}

TEST_F(DailyCandles, FuyaoWindowNeverReachesBeforeTheFloor) {
  server.on_get("/api/a-share/prices/historical", FakeReply::json(provider_fixture("fuyao", "history_600519.json")));
  const std::int64_t june_1995 = 801'964'800'000;  // 1995-06-01 00:00 UTC
  (void)fetch("fuyao", "600519.SH", "forward", "fy-key", june_1995);
  const auto q = server.requests().back();
  EXPECT_EQ(q.param("start"), std::to_string(FUYAO_HISTORY_FLOOR_MS));  // 1990-12-01 wins over 9 years back
  // The end is one day before the given time: 801964800000 - 86400000 = 801878400000, or
  // 1995-05-31 00:00 UTC.
  EXPECT_EQ(q.param("end"), std::to_string(june_1995 - 86'400'000));
}

}  // namespace
