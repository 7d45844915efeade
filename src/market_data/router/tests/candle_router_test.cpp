// The candle router end to end against fake services and a real store: which source
// answers, how every answer is labelled, stored and cached, and the background refresh.
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "market/china_time.hpp"
#include "market/market_json.hpp"
#include "market/series_origin.hpp"
#include "market_data/router/candle_refresh.hpp"
#include "market_data/router/candle_router.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/state_caches.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;

namespace {

constexpr const char* kCode = "600519.SH";

class CandleRouter : public MarketFakes {
protected:
  void SetUp() override {
    MarketFakes::SetUp();
    app->events.subscribe([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload);
      cv_.notify_all();
    });
  }
  CandlesResponse route(const std::string& code, const std::string& timeframe, bool force = false, bool with_app = true,
                        const std::string& adjust = "forward") {
    const bool intraday = timeframe.find_first_of("mh") != std::string::npos;
    std::optional<std::string> note;
    if (intraday) note = std::string(INTRADAY_DAILY_NOTE);
    auto r =
        run(route_candles(app->state, with_app ? &app->app : nullptr, code, timeframe, adjust, force, intraday, note));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::move(*r) : CandlesResponse{};
  }
  void store_bars(const CandleList& bars, const char* tag = "unified") {
    ASSERT_TRUE(store_->upsert_candles(kCode, "forward", tag, bars));
  }
  // Waits for the background refresh: true when it sent an event within the time.
  bool wait_for_event(std::chrono::milliseconds within) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [this] { return !events_.empty(); });
  }
  std::size_t event_count() {
    std::lock_guard lock(mu_);
    return events_.size();
  }
  // Waits until the refresh asked TickFlow and cached its series.
  void wait_for_klines_request() {
    for (int i = 0; i < 500 && requests_to("/v1/klines") - requests_to("/v1/klines/batch") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
  const std::int64_t today_ = china_day_start_ms(unix_now_ms());
};

// Every source down: stored bars are answered as stored with a note, and only when
// nothing is stored do demo bars come, labelled and cached as demo.
TEST_F(CandleRouter, EverySourceDownAnswersStoredThenDemoEachLabelled) {
  const auto demo = route(kCode, "1d");
  EXPECT_EQ(demo.source, "demo");
  EXPECT_EQ(demo.note, std::string(DEMO_NOTE));
  EXPECT_EQ(demo.candles.size(), 520u);
  EXPECT_TRUE(is_demo_series(get_candle_series_cache(app->state, kCode, "1d", "forward")));
  EXPECT_TRUE(store_->load_candles(kCode, "forward", "unified")->empty());  // never stored

  store_bars(daily_bars(today_ - 10 * 86'400'000, 40));
  const auto stored = route(kCode, "1d", false, /*with_app=*/false);
  EXPECT_EQ(stored.source, "cache");
  EXPECT_EQ(stored.note, std::string(CHAIN_CACHE_NOTE));
  EXPECT_EQ(stored.candles.size(), 40u);
  EXPECT_FALSE(is_demo_series(get_candle_series_cache(app->state, kCode, "1d", "forward")));
}

// A forced refresh that reaches no source shows the stored (real) bars, saying the
// refresh failed, instead of inventing prices.
TEST_F(CandleRouter, AForcedRefreshWithEverySourceFailingAnswersTheStoredBars) {
  store_bars(daily_bars(today_, 30));
  const auto r = route(kCode, "1w", /*force=*/true);
  EXPECT_EQ(r.source, "cache");
  EXPECT_EQ(r.note, std::string(CHAIN_CACHE_NOTE));
  EXPECT_FALSE(r.candles.empty());
  EXPECT_LT(r.candles.size(), 30u);  // weekly bars of the stored days
  // Forced: every chain provider was asked, cooling or not.
  EXPECT_GE(requests_to("/v1/klines"), 1u);
  EXPECT_EQ(requests_to("/appstock/app/fqkline/get"), 1u);
  EXPECT_EQ(requests_to("/v8/finance/chart/600519.SS"), 1u);
}

TEST_F(CandleRouter, FreshStoredBarsAreAnsweredWithoutAskingAProvider) {
  store_bars(daily_bars(today_, 30));
  const auto r = route(kCode, "1d");
  EXPECT_EQ(r.source, "cache");
  EXPECT_EQ(r.note, std::nullopt);
  EXPECT_EQ(r.candles.size(), 30u);
  EXPECT_EQ(requests_to("/v1/klines") - requests_to("/v1/klines/batch"), 0u);
  EXPECT_EQ(requests_to("/appstock/"), 0u);
}

// Stale stored bars: answered at once; the refresh fetches, sends one event because the
// series gained a bar, and repairs the "unified" series the router reads first, so the
// next run (a new state on the same store) finds it fresh.
TEST_F(CandleRouter, StaleStoredBarsAreRefreshedInTheBackgroundAndTheUnifiedSeriesRepaired) {
  const CandleList old_bars = daily_bars(today_ - 7 * 86'400'000, 30);
  store_bars(old_bars);
  CandleList fresh = old_bars;
  const CandleList today_bar = daily_bars(today_, 1, 12.5);
  fresh.push_back(today_bar.front());
  server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body(kCode, fresh, true)));

  const auto r = route(kCode, "1d");
  EXPECT_EQ(r.source, "cache");
  EXPECT_EQ(r.candles.size(), 30u);
  ASSERT_TRUE(wait_for_event(std::chrono::seconds(10)));
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(events_.front().first, "candles-updated");
    EXPECT_NE(events_.front().second.find(R"("source":"tickflow")"), std::string::npos);
    EXPECT_NE(events_.front().second.find(std::to_string(today_)), std::string::npos);
  }
  const auto unified = store_->load_candles(kCode, "forward", "unified");
  ASSERT_TRUE(unified);
  ASSERT_EQ(unified->size(), 31u);
  EXPECT_EQ(unified->back().date_ms, today_);
  EXPECT_EQ(get_candle_series_cache(app->state, kCode, "1d", "forward")->size(), 31u);

  // A restart: the stored series is fresh now.
  app = std::make_unique<TestApp>(store_);
  point_clients_at(app->state, server.base_url(), std::chrono::seconds(5));
  auto daily_asks = [this] { return requests_to("/v1/klines") - requests_to("/v1/klines/batch"); };
  const std::size_t klines = daily_asks(), batches = requests_to("/v1/klines/batch");
  const auto again = route(kCode, "1d");
  EXPECT_EQ(again.source, "cache");
  EXPECT_EQ(again.candles.size(), 31u);
  // Only the quote is fetched behind the answer (TickFlow's end-of-day ask), no daily bars.
  for (int i = 0; i < 500 && requests_to("/v1/klines/batch") == batches; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(daily_asks(), klines);
}

TEST_F(CandleRouter, ARefreshThatFindsTheSameBarsSendsNoEvent) {
  const CandleList bars = daily_bars(today_ - 7 * 86'400'000, 30);
  store_bars(bars);
  server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body(kCode, bars, true)));
  route(kCode, "1d");
  wait_for_klines_request();
  EXPECT_FALSE(wait_for_event(std::chrono::milliseconds(500)));
  EXPECT_EQ(event_count(), 0u);
}

// "5m" with the minute source cooling: Yahoo (scope cn), then the daily chain, with the
// caller's note on the daily bars.
TEST_F(CandleRouter, AnAShareMinuteRequestFallsFromYahooToTheDailyChain) {
  app->state.provider_health.record_failure("sina_cn_minute", std::nullopt, "x");
  app->state.provider_health.record_failure("sina_cn_minute", std::nullopt, "x");
  server.on_get("/v8/finance/chart/600519.SS", FakeReply::status_only(500));
  server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body(kCode, daily_bars(today_, 20), true)));
  const auto r = route(kCode, "5m");
  EXPECT_EQ(requests_to("/cn/api/"), 0u);
  const auto yahoo = server.requests();
  const auto it =
      std::find_if(yahoo.begin(), yahoo.end(), [](const auto& q) { return q.path == "/v8/finance/chart/600519.SS"; });
  ASSERT_NE(it, yahoo.end());
  EXPECT_EQ(it->param("interval"), "5m");
  EXPECT_FALSE(app->state.provider_health.snapshot().empty());
  EXPECT_EQ(r.source, "tickflow");
  EXPECT_EQ(r.note, std::string(INTRADAY_DAILY_NOTE));
  EXPECT_EQ(r.candles.size(), 20u);
  const auto rows = app->state.provider_health.snapshot();
  const auto yahoo_cn = std::find_if(rows.begin(), rows.end(), [](const auto& h) { return h.provider == "yahoo:cn"; });
  ASSERT_NE(yahoo_cn, rows.end());
  EXPECT_EQ(yahoo_cn->consecutive_failures, 1u);
}

// A two-bar Yahoo daily answer (the real recorded answer with a second day added) is
// answered, stored and read back after a restart with the same two bars, each on its
// exchange day: the closing quote adds no bar for the next China day.
TEST_F(CandleRouter, ATwoBarYahooSeriesKeepsBothBarsAcrossARestart) {
  std::string body = provider_fixture("yahoo", "chart_AAPL_2020-01-02_daily.json");
  auto widen = [&body](const std::string& from, const std::string& to) {
    const auto at = body.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    body.replace(at, from.size(), to);
  };
  widen("[1577975400]", "[1577975400,1578061800]");  // 2 and 3 January 2020, 09:30 New York
  widen("\"open\":[74.05999755859375]", "\"open\":[74.05999755859375,74.2875]");
  widen("\"close\":[75.0875015258789]", "\"close\":[75.0875015258789,74.3575]");
  widen("\"volume\":[135480400]", "\"volume\":[135480400,146322800]");
  widen("\"high\":[75.1500015258789]", "\"high\":[75.1500015258789,75.145]");
  widen("\"low\":[73.79750061035156]", "\"low\":[73.79750061035156,74.125]");
  widen("\"adjclose\":[73.98847198486328]", "\"adjclose\":[73.98847198486328,73.2669]");
  // The quote (the chart's meta) is the close of 3 January, 16:00 New York: 05:00 on
  // Saturday 4 January in China, still the 3rd's bar.
  widen("\"regularMarketTime\":1637355602", "\"regularMarketTime\":1578085200");
  server.on_get("/v8/finance/chart/AAPL", FakeReply::json(body));
  const auto first = route("AAPL.US", "1d", false, /*with_app=*/false);
  EXPECT_EQ(first.source, "yahoo");
  ASSERT_EQ(first.candles.size(), 2u);
  const std::int64_t jan2 = china_day_start_ms(1577975400000LL);
  EXPECT_EQ(first.candles[0].date_ms, jan2);
  EXPECT_EQ(first.candles[1].date_ms, jan2 + 86'400'000);

  app = std::make_unique<TestApp>(store_);
  point_clients_at(app->state, server.base_url(), std::chrono::seconds(5));
  const auto again = route("AAPL.US", "1d", false, /*with_app=*/false);
  ASSERT_EQ(again.candles.size(), 2u);
  EXPECT_EQ(again.candles[1].date_ms, jan2 + 86'400'000);
  EXPECT_EQ(store_->load_cached_candles_any_provider("AAPL.US", "forward")->size(), 2u);
}

// Bars are labelled with the exchange that served them.
TEST_F(CandleRouter, CryptoBarsFromTheFallbackExchangeSayOkx) {
  server.on_get("/api/v3/klines", FakeReply::json(provider_fixture("crypto", "binance_418_banned.json"), 418));
  server.on_get("/api/v5/market/candles", FakeReply::json(provider_fixture("crypto", "okx_candles_doc.json")));
  const auto r = route("BTCUSDT.CRYPTO", "1d");
  EXPECT_EQ(r.source, "okx");
  EXPECT_TRUE(r.live_merged);
  EXPECT_FALSE(r.candles.empty());
  EXPECT_EQ(requests_to("/api/v5/market/candles"), 1u);
  EXPECT_FALSE(store_->load_candles("BTCUSDT.CRYPTO", "forward", "crypto")->empty());
}

// FX "5m" comes from the forex minute source; "2m" (base "1m") has none and answers the
// day line with its note; both stored day lines serve when the source fails.
TEST_F(CandleRouter, ForexMinuteAndDailyBars) {
  server.on_get("/forex/api/jsonp.php/var/NewForexService.getMinKLine",
                FakeReply::text(R"(var _fx=([{"d":"2024-03-05 10:00:00","o":"7.19","h":"7.2","l":"7.18","c":"7.195"},)"
                                R"({"d":"2024-03-05 10:05:00","o":"7.195","h":"7.21","l":"7.19","c":"7.2"}]);)",
                                "application/javascript"));
  server.on_get("/forex/api/jsonp.php/var/NewForexService.getDayKLine",
                FakeReply::text(provider_fixture("sina_global", "fx_day_var.txt"), "application/javascript"));
  const auto minutes = route("USDCNY.FX", "5m");
  EXPECT_EQ(minutes.source, "sina_global");
  EXPECT_EQ(minutes.candles.size(), 2u);
  EXPECT_EQ(server.requests().front().param("scale"), "5");
  EXPECT_EQ(server.requests().front().header("Referer"), "https://finance.sina.com.cn/");

  const auto two = route("USDCNY.FX", "2m");
  EXPECT_EQ(requests_to("/forex/api/jsonp.php/var/NewForexService.getMinKLine"), 1u);  // not asked again
  EXPECT_EQ(two.source, "sina_global");
  EXPECT_EQ(two.note, std::string(METALS_DAILY_NOTE));
  EXPECT_FALSE(store_->load_candles("USDCNY.FX", "forward", "sina_global")->empty());

  server.on_get("/forex/api/jsonp.php/var/NewForexService.getDayKLine", FakeReply::status_only(502));
  const auto stored = route("USDCNY.FX", "1d");
  EXPECT_EQ(stored.source, "cache");
  EXPECT_EQ(stored.note, std::string(GLOBAL_CACHE_NOTE));
}

TEST_F(CandleRouter, WithEveryChainProviderCoolingADemoAnswerAsksNoDailyProvider) {
  for (const char* p : {"tickflow", "tencent", "yahoo"})
    for (int i = 0; i < 2; ++i) app->state.provider_health.record_failure(p, "cn", "x");
  const auto r = route(kCode, "1d");
  EXPECT_EQ(r.source, "demo");
  EXPECT_EQ(requests_to("/v1/klines") - requests_to("/v1/klines/batch"), 0u);
  EXPECT_EQ(requests_to("/appstock/"), 0u);
  EXPECT_EQ(requests_to("/v8/"), 0u);
}

TEST_F(CandleRouter, AStoreErrorIsTheOnlyFailure) {
  break_key();
  const auto r = run(route_candles(app->state, nullptr, kCode, "1d", "forward", false, false, std::nullopt));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("无法解密"), std::string::npos);
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
