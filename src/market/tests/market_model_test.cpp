/*
 * Table-driven checks of the rules that sort codes into markets and funds, plan how intraday bars
 * are fetched and turn provider error text into a kind, followed by direct checks of sorting and
 * thinning candle lists. A table row holds one input with its expected results, and the loop
 * prints the input on failure. The rows favour borders: letter case, surrounding white space,
 * near-miss suffixes and texts that match two groups.
 */
#include <gtest/gtest.h>

#include "market/candle_dedup.hpp"
#include "market/market.hpp"
#include "market/provider_error.hpp"
#include "market/timeframe.hpp"

using namespace quorvel;

TEST(MarketModel, ClassifiesCodesBySuffix) {
  const struct {
    const char* code;
    Market market;
  } cases[] = {
      {" btcusdt.crypto\t", Market::Crypto},
      {"XAUUSD.METAL", Market::Metal},
      {"EURUSD.FX", Market::Fx},
      {"eurusd.fx", Market::Fx},
      {"300750.SZ", Market::Cn},
      {"600519.sh", Market::Cn},
      {"430047.BJ", Market::Cn},
      {"\u3000000001.SZ\u3000", Market::Cn},
      {"0700.hk", Market::Hk},
      {"AAPL.US", Market::Us},
      {"AAPL", Market::Other},
      {"X", Market::Other},
      {"", Market::Other},
      {"BTC.CRYPTOX", Market::Other},
      {"600519.SHA", Market::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_market(c.code), c.market) << c.code;

  EXPECT_EQ(market_scope_name(Market::Cn), "cn");
  EXPECT_EQ(market_scope_name(Market::Metal), "metal");
  EXPECT_EQ(market_scope_name(Market::Other), "unknown");
  EXPECT_TRUE(is_fx_or_metal_code("xauusd.metal "));
  EXPECT_TRUE(is_fx_or_metal_code("USDCNY.FX"));
  EXPECT_FALSE(is_fx_code("XAUUSD.METAL"));
  EXPECT_TRUE(is_crypto_code(" ethusdt.Crypto"));
  EXPECT_TRUE(is_cn_code("000001.sz"));
  EXPECT_FALSE(is_cn_code("00700.HK"));
}

TEST(MarketModel, FundCodes) {
  // The suffix decides which leading digits mean a fund: 510300 and a bare 5 count on SH or SSE,
  // while 15, 161725 and 180101 count on SZ or SZSE but 1 and 170001 do not. An .OF code counts
  // without any digits, and 510300 on HK or with no suffix does not.
  const struct {
    const char* code;
    bool fund;
  } cases[] = {
      {"510300.SH", true}, {"600519.SH", false}, {"159915.SZ", true},   {"000001.SZ", false}, {"161725.SZSE", true},
      {"180101.sz", true}, {"5.SSE", true},      {".SH", false},        {"1.SZ", false},      {"ABC.OF", true},
      {"510300", false},   {"510300.HK", false}, {" 512880.sh ", true}, {"15.SZ", true},      {"170001.SZ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_fund_code(c.code), c.fund) << c.code;
}

TEST(MarketModel, IntradayPlans) {
  // An empty {} in the bucket column equals std::nullopt: the base bars are used as fetched. Where
  // a bucket is given it groups whole base bars, so 45m takes three 15m bars into 2700 seconds.
  // The rows after 4h show that matching is exact, since "1H" and " 5m" get the fallback plan.
  const struct {
    const char* tf;
    bool intraday;
    const char* base;
    std::optional<std::int64_t> bucket;
  } cases[] = {
      {"1m", true, "1m", std::nullopt},  {"2m", true, "1m", 120},    {"3m", true, "1m", 180},
      {"5m", true, "5m", std::nullopt},  {"10m", true, "5m", 600},   {"15m", true, "15m", {}},
      {"30m", true, "30m", {}},          {"45m", true, "15m", 2700}, {"60m", true, "60m", {}},
      {"2h", true, "60m", 7200},         {"3h", true, "60m", 10800}, {"4h", true, "60m", 14400},
      {"1d", false, "5m", std::nullopt}, {"1M", false, "5m", {}},    {" 5m", false, "5m", {}},
      {"1H", false, "5m", {}},           {"", false, "5m", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_intraday_timeframe(c.tf), c.intraday) << c.tf;
    const IntradayPlan plan = intraday_fetch_plan(c.tf);
    EXPECT_EQ(plan.base_timeframe, c.base) << c.tf;
    EXPECT_EQ(plan.bucket_secs, c.bucket) << c.tf;
  }
}

TEST(ProviderError, KeywordGroupsInOrder) {
  using K = ProviderErrorKind;
  // Rows with two keywords fix the order in which the groups are tried: "empty body, then timeout"
  // is NotFound rather than Timeout, and "rate limit on an unsupported item" is RateLimited rather
  // than Unsupported. Text without a keyword, the empty string included, is Upstream.
  const struct {
    const char* text;
    K kind;
  } cases[] = {
      {"腾讯日线 HTTP 404", K::NotFound},
      {"Symbol NOT FOUND", K::NotFound},
      {"腾讯实时行情未返回有效数据", K::NotFound},
      {"返回空数据", K::NotFound},
      {"empty body, then timeout", K::NotFound},
      {"网络请求失败: request Timed Out", K::Timeout},
      {"请求超时", K::Timeout},
      {"HTTP 429", K::RateLimited},
      {"Rate Limit exceeded", K::RateLimited},
      {"请求过于频繁", K::RateLimited},
      {"rate limit on an unsupported item", K::RateLimited},
      {"该市场不支持", K::Unsupported},
      {"UNSUPPORTED timeframe", K::Unsupported},
      {"扶摇 API 返回 HTTP 500", K::Upstream},
      {"", K::Upstream},
  };
  for (const auto& c : cases) {
    const ProviderError e = classify_provider_error(c.text);
    EXPECT_EQ(e.kind, c.kind) << c.text;
    // The message keeps the text as given, although the keywords match in any letter case.
    EXPECT_EQ(e.message, c.text);
  }
  EXPECT_EQ(fmt_provider_error(classify_provider_error("")), "upstream error: ");
  EXPECT_EQ(fmt_provider_error({K::Unsupported, "x"}), "not supported: x");
  EXPECT_EQ(fmt_provider_error({K::NotFound, "x"}), "not found: x");
  EXPECT_EQ(fmt_provider_error({K::Timeout, "x"}), "timeout: x");
  EXPECT_EQ(fmt_provider_error({K::RateLimited, "x"}), "rate limited: x");
  EXPECT_FALSE(counts_against_health(K::NotFound));
  EXPECT_FALSE(counts_against_health(K::Unsupported));
  EXPECT_TRUE(counts_against_health(K::RateLimited));

  auto failed = classify_provider_result(err("HTTP 429"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, K::RateLimited);
  // Parentheses make a list of three default candles, so the size shows that a good result passes
  // through with its value.
  auto passed = classify_provider_result(CandleList(3));
  ASSERT_TRUE(passed.ok());
  EXPECT_EQ(passed.value().size(), 3u);
}

TEST(MarketModel, DedupMergesOnlyNeighbours) {
  const auto dates = [](const CandleList& l) {
    std::vector<std::int64_t> d;
    for (const auto& c : l) d.push_back(c.date_ms);
    return d;
  };
  // Dates 1, 1, 2, 1 become 1, 2, 1: the last bar survives because it does not touch the first
  // run. Unique dates therefore need a sort first.
  CandleList l{{.date_ms = 1, .close = 1}, {.date_ms = 1, .close = 2}, {.date_ms = 2}, {.date_ms = 1}};
  dedup_candles_by_date(l);
  EXPECT_EQ(dates(l), (std::vector<std::int64_t>{1, 2, 1}));
  EXPECT_EQ(l[0].close, 1);  // the first of a run stays
  CandleList empty;
  dedup_candles_by_date(empty);
  EXPECT_TRUE(empty.empty());

  // Both bars dated 3 keep their input order, which decides the survivor if dedup runs next,
  // because dedup keeps the first of a run.
  CandleList unsorted{{.date_ms = 3, .close = 1}, {.date_ms = 1}, {.date_ms = 3, .close = 2}};
  sort_candles_by_date(unsorted);
  EXPECT_EQ(dates(unsorted), (std::vector<std::int64_t>{1, 3, 3}));
  EXPECT_EQ(unsorted[1].close, 1);  // stable
}
