// The quote router against fake services: stage order, pending codes, health, demo
// fill-ins and what enters the quote cache.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "market_data/router/quote_router.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/state_caches.hpp"
#include "state/snapshot_cache.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;
using namespace std::chrono_literals;

namespace {

// Binance's 24-hour ticker answer (its documented fields) for the given pairs.
std::string binance_tickers(std::initializer_list<const char*> symbols) {
  std::string out = "[";
  for (const char* s : symbols) {
    if (out.size() > 1) out += ",";
    out += fmt::format(
        R"({{"symbol":"{}","priceChange":"100.00","priceChangePercent":"0.150","prevClosePrice":"66000.00",)"
        R"("lastPrice":"66100.00","openPrice":"66000.00","highPrice":"66500.00","lowPrice":"65500.00",)"
        R"("volume":"1200.5","quoteVolume":"79000000.0","closeTime":1710000000000}})",
        s);
  }
  return out + "]";
}

class QuoteRouter : public MarketFakes {
protected:
  QuoteRouting route(std::vector<std::string> codes, bool full_fallback) {
    auto r = run(route_quotes(app->state, std::move(codes), full_fallback));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::move(*r) : QuoteRouting{};
  }
  std::vector<std::string> quoted(const QuoteRouting& r) const {
    std::vector<std::string> out;
    for (const auto& q : r.routed.quotes) out.push_back(q.thscode);
    return out;
  }
  bool cached(const std::string& code) const {
    return get_snapshot_cache(app->state, code, ROUTER_SNAPSHOT_MAX_AGE).has_value();
  }
};

TEST_F(QuoteRouter, AnEmptyListAsksNothing) {
  break_key();  // not even the key is read
  const auto r = route({}, true);
  EXPECT_TRUE(r.routed.quotes.empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(QuoteRouter, AStoreErrorOnTheKeyEndsTheCallBeforeAnyRequest) {
  break_key();
  const auto r = run(route_quotes(app->state, {"600519.SH"}, true));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("无法解密"), std::string::npos) << r.error();
  EXPECT_EQ(server.request_count(), 0u);
}

// Every source failing: exactly one demo quote, never live, never cached; so the candle
// router's live merge gets nothing for it.
TEST_F(QuoteRouter, AnAShareEverySourceFailsForGetsOneDemoQuoteOnly) {
  const auto r = route({"600519.SH"}, false);
  EXPECT_EQ(quoted(r), (std::vector<std::string>{"600519.SH"}));
  EXPECT_TRUE(r.routed.live_codes.empty());
  EXPECT_TRUE(r.end_of_day_codes.empty());
  EXPECT_FALSE(cached("600519.SH"));
  EXPECT_EQ(requests_to("/q="), 1u);               // Tencent asked (no key: no Fuyao)
  EXPECT_EQ(requests_to("/v1/klines/batch"), 1u);  // then TickFlow's end-of-day quotes
  // Both answered 404 ("not found"): no health failure recorded.
  EXPECT_TRUE(app->state.provider_health.is_available("tencent", "cn"));
  EXPECT_FALSE(run(live_snapshot_for_code(app->state, "600519.SH")));
}

TEST_F(QuoteRouter, ALiveQuoteIsCachedAndServesTheNextLookupWithoutARequest) {
  server.on_get("/q=sh600519",
                FakeReply::text(provider_fixture("tencent", "quotes_sh_sz_hk.gbk.txt"), "text/plain; charset=GBK"));
  const auto q = run(live_snapshot_for_code(app->state, "600519.SH"));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->thscode, "600519.SH");
  EXPECT_TRUE(cached("600519.SH"));
  const auto requests = server.request_count();
  EXPECT_TRUE(run(live_snapshot_for_code(app->state, "600519.SH")));
  EXPECT_EQ(server.request_count(), requests);
  const auto rows = app->state.provider_health.snapshot();
  const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.provider == "tencent:cn"; });
  ASSERT_NE(it, rows.end());
  EXPECT_TRUE(it->last_latency_ms.has_value());
}

// A call for codes whose routing is under way waits on it and gets the same live quote;
// once that routing has ended, the next call routes afresh.
TEST_F(QuoteRouter, CallsForCodesBeingRoutedShareThatRouting) {
  app->state.deadlines.quotes = 30s;  // far above the answer's delay: both wait it out
  const auto quotes =
      FakeReply::text(provider_fixture("tencent", "quotes_sh_sz_hk.gbk.txt"), "text/plain; charset=GBK");
  auto slow = quotes;
  slow.delay = 3s;
  server.on("GET", "/q=sh600519", {slow, quotes});
  auto first = std::async(std::launch::async, [this] { return route({"600519.SH"}, false); });
  for (int i = 0; i < 1000 && requests_to("/q=") == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(requests_to("/q="), 1u);
  const auto second = route({"600519.SH"}, false);
  const auto leader = first.get();
  for (const auto* r : {&leader, &second}) {
    EXPECT_EQ(quoted(*r), (std::vector<std::string>{"600519.SH"}));
    EXPECT_TRUE(r->routed.live_codes.count("600519.SH"));
  }
  EXPECT_EQ(requests_to("/q="), 1u);
  EXPECT_TRUE(route({"600519.SH"}, false).routed.live_codes.count("600519.SH"));
  EXPECT_EQ(requests_to("/q="), 2u);
}

TEST_F(QuoteRouter, FuyaoStocksThenFundsAndAFailedFundRequestIsForgotten) {
  save_key("fy-key-1");
  server.on_get(FUYAO_STOCK_SNAPSHOT_PATH,
                FakeReply::json(R"({"code":0,"data":{"timestamp":1710000000000,"item":[{"thscode":"600519.SH",)"
                                R"("last_price":1700.5,"prev_price":1690}]}})"));
  server.on_get(FUYAO_FUND_SNAPSHOT_PATH, FakeReply::status_only(502));
  const auto r = route({"510300.SH", "600519.SH"}, false);
  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, FUYAO_STOCK_SNAPSHOT_PATH);
  EXPECT_EQ(requests[0].param("thscodes"), "600519.SH");
  EXPECT_EQ(requests[1].path, FUYAO_FUND_SNAPSHOT_PATH);
  EXPECT_EQ(requests[1].param("thscode"), "510300.SH");
  EXPECT_TRUE(r.routed.live_codes.count("600519.SH"));
  EXPECT_EQ(r.routed.quotes.front().timestamp, 1710000000000);
  const auto rows = app->state.provider_health.snapshot();
  const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.provider == "fuyao:cn"; });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->consecutive_failures, 0u);
  // The fund went on to Tencent and TickFlow, and ended with a demo quote.
  EXPECT_FALSE(r.routed.live_codes.count("510300.SH"));
  EXPECT_EQ(quoted(r).back(), "510300.SH");
}

TEST_F(QuoteRouter, BinanceAnsweringTwoOfThreeLeavesTheThirdWithoutAQuote) {
  server.on_get("/api/v3/ticker/24hr", FakeReply::json(binance_tickers({"BTCUSDT", "ETHUSDT"})));
  const auto r = route({"BTCUSDT.CRYPTO", "ETHUSDT.CRYPTO", "DOGEUSDT.CRYPTO"}, true);
  EXPECT_EQ(quoted(r), (std::vector<std::string>{"BTCUSDT.CRYPTO", "ETHUSDT.CRYPTO"}));
  EXPECT_EQ(requests_to("/api/v5/"), 0u);
}

TEST_F(QuoteRouter, BinanceFailingFallsBackToOkxCodeByCode) {
  server.on_get("/api/v3/ticker/24hr", FakeReply::json(R"({"code":-1121,"msg":"Invalid symbol."})", 400));
  server.on_get(
      "/api/v5/market/ticker",
      FakeReply::json(R"({"code":"0","msg":"","data":[{"instId":"BTC-USDT","last":"66100.5","open24h":"66000",)"
                      R"("high24h":"66500","low24h":"65500","vol24h":"1200","volCcy24h":"79000000",)"
                      R"("sodUtc8":"66000","ts":"1710000000000"}]})"));
  const auto r = route({"BTCUSDT.CRYPTO"}, false);
  EXPECT_EQ(quoted(r), (std::vector<std::string>{"BTCUSDT.CRYPTO"}));
  EXPECT_TRUE(r.routed.live_codes.count("BTCUSDT.CRYPTO"));
  EXPECT_EQ(requests_to("/api/v5/market/ticker"), 1u);
}

// Hong Kong and US codes stay without a quote in background polls; on demand they go to
// TickFlow's end-of-day quotes (Hong Kong first) and then to demo quotes.
TEST_F(QuoteRouter, OtherCodesGetEndOfDayAndDemoQuotesOnlyWithFullFallback) {
  server.on_get(
      "/v1/klines/batch",
      FakeReply::json(R"({"code":0,"data":{"00700.HK":{"timestamp":[1718812800000,1718899200000],)"
                      R"("open":[380.0,378.0],"high":[381.0,380.2],"low":[375.0,372.4],"close":[379.0,374.8]}}})"));
  const auto background = route({"AAPL.US", "00700.HK"}, false);
  EXPECT_TRUE(background.routed.quotes.empty());
  EXPECT_EQ(requests_to("/v1/klines/batch"), 0u);

  const auto on_demand = route({"AAPL.US", "00700.HK"}, true);
  const auto batch = server.requests().back();
  EXPECT_EQ(batch.path, "/v1/klines/batch");
  EXPECT_EQ(batch.param("symbols"), "00700.HK,AAPL.US");
  EXPECT_EQ(quoted(on_demand), (std::vector<std::string>{"00700.HK", "AAPL.US"}));
  EXPECT_TRUE(on_demand.routed.live_codes.empty());  // end-of-day and demo quotes only
  EXPECT_TRUE(on_demand.end_of_day_codes.count("00700.HK"));
  EXPECT_TRUE(cached("00700.HK"));
  EXPECT_FALSE(cached("AAPL.US"));  // a demo quote
}

}  // namespace
