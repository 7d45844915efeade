// Market data against hosts that accept and never answer (one at a time and all at once)
// or refuse at once: every user-facing call answers within its deadline, long before the
// clients' own time-outs; what comes late reaches the page as "candles-updated" (never
// with demo bars), and demo bars are never stored.
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "market/china_time.hpp"
#include "market/series_origin.hpp"
#include "market_data/router/candle_refresh.hpp"
#include "market_data/router/candle_router.hpp"
#include "market_data/router/quote_router.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/router/ticker_search.hpp"
#include "market_data/state_caches.hpp"
#include "testing/silent_host.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using namespace std::chrono_literals;
using FakeReply = quorvel::testing::Reply;
using Clock = std::chrono::steady_clock;

namespace {

// Far above every deadline below: a call that waits on a client time-out shows.
constexpr auto kClientTimeout = 40s;
constexpr auto kWellWithin = 15s;

enum class Host { Tencent, TickFlow, Yahoo, Every, EveryRefusing };

const char* host_name(Host h) {
  switch (h) {
    case Host::Tencent: return "tencent";
    case Host::TickFlow: return "tickflow";
    case Host::Yahoo: return "yahoo";
    case Host::Every: return "every host";
    case Host::EveryRefusing: return "every host refusing";
  }
  return "";
}

void point_tencent(AppState& s, const std::string& base) {
  TencentSettings t;
  t.quote_base_url = t.kline_base_url = t.sina_cn_minute_base_url = base;
  t.total_timeout = kClientTimeout;
  s.tencent_client = build_tencent_client(t).value();
}
void point_tickflow(AppState& s, const std::string& base) {
  http::ClientOptions tf = tickflow_client_options();
  tf.service.clear();
  tf.base_url = base + "/v1";
  tf.total_timeout = kClientTimeout;
  tf.connect_timeout = kClientTimeout;
  RecordedWaits waits;
  s.tickflow_client = build_tickflow_client(std::move(tf), waits.fn()).value();
}
void point_yahoo(AppState& s, const std::string& base) {
  YahooSettings y;
  y.base_url = base;
  y.total_timeout = kClientTimeout;
  s.yahoo_client = build_yahoo_client(y).value();
}

void short_deadlines(AppState& s) {
  s.deadlines.first_answer = 300ms;
  s.deadlines.quotes = 300ms;
  s.deadlines.quote_hedge = 150ms;
  s.deadlines.chain = 1000ms;
  s.deadlines.search_online = 100ms;
}

class NeverWaits : public MarketFakes {
protected:
  void SetUp() override {
    MarketFakes::SetUp();
    fresh_app(std::nullopt);
  }
  // A new run over the same store, the given hosts silent (or refusing), the others the
  // fake server (which answers 404 where no route is set).
  void fresh_app(std::optional<Host> silent) {
    if (app) app->runtime.stop();
    app = std::make_unique<TestApp>(store_);
    point_clients_at(app->state, server.base_url(), kClientTimeout);
    short_deadlines(app->state);
    app->events.subscribe([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload);
      cv_.notify_all();
    });
    if (!silent) return;
    const std::string quiet = silence.base_url();
    switch (*silent) {
      case Host::Tencent: point_tencent(app->state, quiet); break;
      case Host::TickFlow: point_tickflow(app->state, quiet); break;
      case Host::Yahoo: point_yahoo(app->state, quiet); break;
      case Host::Every: point_clients_at(app->state, quiet, kClientTimeout); break;
      case Host::EveryRefusing:
        point_clients_at(app->state, "http://127.0.0.1:" + std::to_string(closed_port()), kClientTimeout);
        break;
    }
  }
  CandlesResult candles(const std::string& code, const std::string& timeframe = "1d") {
    const bool intraday = timeframe != "1d";
    std::optional<std::string> note;
    if (intraday) note = std::string(INTRADAY_DAILY_NOTE);
    return run(route_candles(app->state, &app->app, code, timeframe, "forward", false, intraday, note));
  }
  bool wait_for_event(std::chrono::milliseconds within) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [this] { return !events_.empty(); });
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

  SilentHost silence;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
  const std::int64_t today_ = china_day_start_ms(unix_now_ms());
};

template <class F>
Clock::duration timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return Clock::now() - t0;
}

// Per silent host and for all at once: the first chart answer with nothing stored, with
// bars stored, two quotes and a search all come back within their deadlines.
TEST_F(NeverWaits, EveryCallAnswersInTimeWhateverHostIsSilent) {
  for (Host h : {Host::Tencent, Host::TickFlow, Host::Yahoo, Host::Every, Host::EveryRefusing}) {
    SCOPED_TRACE(host_name(h));
    exec("DELETE FROM candles_cache");
    fresh_app(h);
    for (const char* code : {"600519.SH", "00700.HK", "AAPL.US"}) {
      SCOPED_TRACE(code);
      CandlesResult r = err("");
      EXPECT_LT(timed([&] { r = candles(code); }), kWellWithin);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->source, "demo");
      EXPECT_FALSE(r->candles.empty());
    }
    // Demo bars are never stored, however they came.
    EXPECT_TRUE(store_->load_cached_candles_any_provider("600519.SH", "forward")->empty());

    ASSERT_TRUE(store_->upsert_candles("601318.SH", "forward", "unified", daily_bars(today_ - 9 * 86'400'000, 40)));
    CandlesResult stored = err("");
    EXPECT_LT(timed([&] { stored = candles("601318.SH"); }), kWellWithin);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->source, "cache");
    EXPECT_EQ(stored->candles.size(), 40u);

    Result<RoutedSnapshots> quotes = err("");
    EXPECT_LT(timed([&] { quotes = run(route_snapshots(app->state, {"600519.SH", "00700.HK"}, true)); }), kWellWithin);
    EXPECT_TRUE(quotes);

    Result<std::vector<TickerInfo>> found = err("");
    EXPECT_LT(timed([&] { found = run(route_search_tickers(app->state, "茅台")); }), kWellWithin);
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(
        std::any_of(found->begin(), found->end(), [](const TickerInfo& t) { return t.thscode == "600519.SH"; }));
  }
}

// Tencent silent: TickFlow's end-of-day quote is asked after the hedge time, not after
// Tencent's time-out, and answers within the quote deadline.
TEST_F(NeverWaits, ASilentTencentLetsTheNextQuoteSourceAnswer) {
  fresh_app(Host::Tencent);
  server.on_get("/v1/klines/batch", FakeReply::json(provider_fixture("tickflow", "klines_batch.json")));
  auto r = run(route_quotes(app->state, {"600519.SH"}, true));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->routed.quotes.size(), 1u);
  EXPECT_EQ(r->routed.quotes[0].last_price, 1470.5);
  EXPECT_TRUE(r->end_of_day_codes.count("600519.SH"));
  EXPECT_EQ(requests_to("/v1/klines/batch"), 1u);
}

// Tencent silent, and each routing kept waiting on it: polls of a list of codes while its
// routing runs wait on that routing, so each list has one Tencent request however many
// polls come; every poll answers within the quote deadline, from the cache.
TEST_F(NeverWaits, PollsOfTheSameCodesShareTheRoutingStillWaitingOnASilentSource) {
  fresh_app(Host::Tencent);
  app->state.deadlines.chain = kClientTimeout;
  const std::vector<std::vector<std::string>> lists = {{"600519.SH"}, {"000001.SZ", "600519.SH"}};
  for (int poll = 0; poll < 3; ++poll) {
    for (const auto& codes : lists) {
      Result<RoutedSnapshots> r = err("");
      EXPECT_LT(timed([&] { r = run(route_snapshots(app->state, codes, false)); }), kWellWithin);
      ASSERT_TRUE(r);
      EXPECT_TRUE(r->live_codes.empty());
    }
  }
  for (int i = 0; i < 500 && silence.connections() < lists.size(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // room for a further request to show
  EXPECT_EQ(silence.connections(), lists.size());
}

// An intraday chart offline gets daily demo bars, and its note says they are daily.
TEST_F(NeverWaits, IntradayDemoBarsSayTheyAreDaily) {
  fresh_app(Host::EveryRefusing);
  for (const char* tf : {"1m", "5m", "60m", "4h"}) {
    auto r = candles("600519.SH", tf);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->source, "demo") << tf;
    EXPECT_EQ(r->note, std::string(DEMO_INTRADAY_NOTE)) << tf;
  }
  auto daily = candles("600519.SH", "1d");
  ASSERT_TRUE(daily);
  EXPECT_EQ(daily->note, std::string(DEMO_NOTE));
}

// A slow source: demo bars first, then the real ones through "candles-updated" once they
// arrive; they are stored, and the demo never was.
TEST_F(NeverWaits, LateBarsReplaceTheDemoThroughAnEvent) {
  const CandleList bars = daily_bars(today_, 25);
  FakeReply slow = FakeReply::json(tickflow_klines_body("600519.SH", bars, true));
  slow.delay = 1200ms;
  server.on_get("/v1/klines", slow);
  app->state.deadlines.chain = 5000ms;  // the bars come within the chain's deadline
  auto first = candles("600519.SH");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->source, "demo");
  EXPECT_TRUE(store_->load_cached_candles_any_provider("600519.SH", "forward")->empty());
  ASSERT_TRUE(wait_for_event(10s));
  const auto got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "candles-updated");
  EXPECT_NE(got[0].second.find(R"("source":"tickflow")"), std::string::npos);
  EXPECT_EQ(store_->load_cached_candles_any_provider("600519.SH", "forward")->size(), 25u);
  EXPECT_FALSE(is_demo_series(get_candle_series_cache(app->state, "600519.SH", "1d", "forward")));
}

// A slow source that fails after all: the demo stays, no event carries demo bars.
TEST_F(NeverWaits, NoEventCarriesDemoBars) {
  FakeReply slow = FakeReply::status_only(500);
  slow.delay = 600ms;
  for (const char* p : {"/v1/klines", "/appstock/app/fqkline/get", "/v8/finance/chart/600519.SS"})
    server.on_get(p, slow);
  auto first = candles("600519.SH");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->source, "demo");
  for (int i = 0; i < 400 && requests_to("/v8/finance/chart/600519.SS") == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(wait_for_event(1500ms));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(store_->load_cached_candles_any_provider("600519.SH", "forward")->empty());
}

// Stored bars come back before the live quote; when it arrives the chart gets the merged
// series as "candles-updated".
TEST_F(NeverWaits, StoredBarsFirstTheLiveQuoteAfter) {
  ASSERT_TRUE(store_->upsert_candles("600519.SH", "forward", "unified", daily_bars(today_ - 86'400'000, 30)));
  // The fixture's quotes, stamped today (China time) so they belong to today's bar.
  std::string body = provider_fixture("tencent", "quotes_sh_sz_hk.gbk.txt");
  const auto day = date::year_month_day(*china_day_of_ms(unix_now_ms()));
  const std::string stamp = fmt::format("{:04}{:02}{:02}", int(day.year()), unsigned(day.month()), unsigned(day.day()));
  for (std::size_t at = body.find("~20261123"); at != std::string::npos; at = body.find("~20261123", at))
    body.replace(at + 1, 8, stamp);
  FakeReply quote = FakeReply::text(body, "text/plain; charset=GBK");
  quote.delay = 800ms;  // after the quote deadline, within the chain's
  server.on_get("/q=sh600519", quote);
  auto r = candles("600519.SH");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->source, "cache");
  EXPECT_EQ(r->candles.size(), 30u);
  EXPECT_FALSE(r->live_merged);
  ASSERT_TRUE(wait_for_event(10s));
  const auto got = events();
  EXPECT_EQ(got[0].first, "candles-updated");
  EXPECT_NE(got[0].second.find(R"("live_merged":true)"), std::string::npos);
}

// Ten searches at once with the catalogue host failing: one shared list download (two
// attempts per list), not one per search; all of them answer from the built-in list.
TEST_F(NeverWaits, ConcurrentSearchesShareOneCatalogueDownload) {
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    server.on_get(std::string("/v1/exchanges/") + g + "/instruments", FakeReply::status_only(503));
  std::vector<std::future<Result<std::vector<TickerInfo>>>> searches;
  const char* queries[] = {"茅台", "平安", "宁德", "招商", "五粮液", "比亚迪", "长江", "美的", "紫金", "恒瑞"};
  for (const char* q : queries) {
    searches.push_back(std::async(std::launch::async, [this, q] { return run(route_search_tickers(app->state, q)); }));
  }
  for (auto& f : searches) {
    auto r = f.get();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->empty());
  }
  // Every list's second attempt in before the counts are read (a busy machine delays some).
  const auto lists_tried_twice = [&] {
    for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
      if (requests_to(std::string("/v1/exchanges/") + g + "/instruments") < 2) return false;
    return true;
  };
  for (int i = 0; i < 500 && !lists_tried_twice(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(requests_to("/v1/exchanges/SH/instruments"), 2u);
  EXPECT_LE(requests_to("/v1/exchanges/US/instruments"), 2u);
  // A failed load is not repeated by the next search within the cool-down.
  const std::size_t before = requests_to("/v1/exchanges/");
  ASSERT_TRUE(run(route_search_tickers(app->state, "茅台")));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(requests_to("/v1/exchanges/"), before);
}

// The catalogue host silent: searches answer from the built-in list, and a second
// search does not start a second download while the first still waits.
TEST_F(NeverWaits, ASearchNeverWaitsOnTheSilentCatalogueHost) {
  fresh_app(Host::TickFlow);
  for (int i = 0; i < 3; ++i) {
    Result<std::vector<TickerInfo>> r = err("");
    EXPECT_LT(timed([&] { r = run(route_search_tickers(app->state, "平安")); }), kWellWithin);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::any_of(r->begin(), r->end(), [](const TickerInfo& t) { return t.thscode == "601318.SH"; }));
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(silence.connections(), 5u);  // one download of the five lists
}

}  // namespace
