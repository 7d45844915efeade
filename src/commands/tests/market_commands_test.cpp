// get_candles, load_more_candles, get_snapshots, search_tickers and the connection tests
// through the dispatcher, against fake services and a real store.
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/candle_commands.hpp"
#include "commands/connection_test_commands.hpp"
#include "commands/market_query_commands.hpp"
#include "commands/older_history.hpp"
#include "market/china_time.hpp"
#include "market_data/router/quote_router.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/router/ticker_search.hpp"
#include "market_data/state_caches.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;
using Json = nlohmann::json;

namespace {

class MarketCommands : public MarketFakes {
protected:
  // The base has to run first: it sets up app, whose dispatcher the three registrations use.
  void SetUp() override {
    MarketFakes::SetUp();
    register_candle_commands(app->dispatcher);
    register_market_query_commands(app->dispatcher);
    register_connection_test_commands(app->dispatcher);
  }
  // For commands that must succeed. A failure is recorded but does not end the test, which goes on
  // with a null Json. A connection test that finds its service down still succeeds as a command
  // and reports the failure in its own ok field, so it is called through here too.
  Json call_ok(const std::string& name, const Json& args) {
    const auto a = app->call(name, args.dump());
    EXPECT_TRUE(a.ok) << name << ": " << a.body;
    return a.ok ? Json::parse(a.body) : Json();
  }
  // Gives the raw answer, for tests that expect a refusal or look at the error text.
  host::Answer call(const std::string& name, const Json& args) { return app->call(name, args.dump()); }
  // Read once per test, so bars and limits derived from it agree even if midnight in China passes
  // while the test runs.
  const std::int64_t today_ = china_day_start_ms(unix_now_ms());
};

// ---- get_candles end to end -------------------------------------------------------

// The columns form carries the same head and the same bars as the candle objects; any
// other format is refused before the bars are asked for.
TEST_F(MarketCommands, CandlesInColumnsAreTheCandleObjectsByKey) {
  server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body("600519.SH", daily_bars(today_, 40), true)));
  const Json args{{"thscode", "600519.SH"}, {"timeframe", "1d"}, {"adjust", "forward"}};
  call_ok("get_candles", args);  // fetched; the answers below come from memory alike
  // Both forms are read after the first fetch, so they describe the same cached series and can be
  // compared value by value.
  const Json objects = call_ok("get_candles", args);
  Json columns_args = args;
  columns_args["format"] = "columns";
  const Json columns = call_ok("get_candles", columns_args);
  ASSERT_EQ(objects["candles"].size(), 40u);
  for (const char* k : {"thscode", "timeframe", "adjust", "source", "live_merged", "note"})
    EXPECT_EQ(columns[k], objects[k]) << k;
  EXPECT_FALSE(columns.contains("candles"));
  // Seven columns remain of the eight candle keys once date_ms is left out.
  const auto& cols = columns["columns"];
  // Each bar's date is its time times 1000, so the dates are left out.
  ASSERT_EQ(cols.size(), 7u);
  EXPECT_FALSE(cols.contains("date_ms"));
  for (std::size_t i = 0; i < objects["candles"].size(); ++i) {
    // Walks the keys of the object form, so a key that has no column makes at() throw and the test
    // fails rather than passing it over.
    for (const auto& [key, value] : objects["candles"][i].items()) {
      if (key == "date_ms") EXPECT_EQ(cols.at("time").at(i).get<std::int64_t>() * 1000, value.get<std::int64_t>()) << i;
      else EXPECT_EQ(cols.at(key).at(i), value) << key << " " << i;
    }
  }
  // Naming the json format gives the same answer as leaving format out.
  Json json_args = args;
  json_args["format"] = "json";
  EXPECT_EQ(call_ok("get_candles", json_args), objects);
  Json bad = args;
  bad["format"] = "binary";
  // The count is taken just before the bad call; an equal count afterwards shows that the format
  // was checked before any bars were requested.
  const std::size_t asked = requests_to("/v1/klines");
  const auto refused = call("get_candles", bad);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.body.find("unknown variant `binary`"), std::string::npos) << refused.body;
  EXPECT_EQ(requests_to("/v1/klines"), asked);
}

// A chart that got demo bars in an outage is not stuck with them: once the demo has been
// shown for its cool-down, the next request asks the sources again.
TEST_F(MarketCommands, ADemoAnswerIsRetriedAfterItsCoolDown) {
  const Json args{{"thscode", "600519.SH"}, {"timeframe", "1d"}, {"adjust", "forward"}};
  EXPECT_EQ(call_ok("get_candles", args)["source"], "demo");  // every source answers 404
  // The source works from here on, but the demo answer is already in memory, which is what the
  // next call has to show.
  server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body("600519.SH", daily_bars(today_, 40), true)));
  // Clears the failures recorded during the first call. Otherwise a cooling provider could be the
  // reason for a demo answer, and not the demo's own cool-down.
  for (const char* p : {"tickflow", "tencent", "yahoo"})
    app->state.provider_health.record_success(p, "cn", 1);    // the outage is over
  EXPECT_EQ(call_ok("get_candles", args)["source"], "demo");  // within the cool-down: from memory
  const std::size_t asked = requests_to("/v1/klines");
  // A wait of zero makes the remembered demo answer due at once, without sleeping in the test.
  app->state.deadlines.demo_retry = std::chrono::milliseconds(0);
  const auto live = call_ok("get_candles", args);
  EXPECT_EQ(live["source"], "tickflow");
  EXPECT_EQ(live["candles"].size(), 40u);
  // The new bars came from a request, not from memory.
  EXPECT_GT(requests_to("/v1/klines"), asked);
}

TEST_F(MarketCommands, FiftyConcurrentGetCandlesMakeOneUpstreamRequest) {
  // The 300 ms delay holds the first request open while the other calls arrive, so they have to
  // join a fetch in progress and cannot just find a filled cache.
  FakeReply slow = FakeReply::json(tickflow_klines_body("600519.SH", daily_bars(today_, 40), true));
  slow.delay = std::chrono::milliseconds(300);
  server.on_get("/v1/klines", slow);
  std::vector<std::future<host::Answer>> answers;
  for (int i = 0; i < 50; ++i) {
    // A promise cannot be copied; the shared pointer lets the callback be copied and keeps the
    // promise alive until the answer is set.
    auto p = std::make_shared<std::promise<host::Answer>>();
    answers.push_back(p->get_future());
    app->dispatcher.invoke("get_candles", R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward"})",
                           [p](host::Answer a) { p->set_value(std::move(a)); });
  }
  std::string first;
  for (auto& f : answers) {
    const auto a = f.get();
    ASSERT_TRUE(a.ok) << a.body;
    // The first body is the yardstick: callers that share one fetch must get identical text.
    if (first.empty()) first = a.body;
    EXPECT_EQ(a.body, first);
  }
  EXPECT_EQ(Json::parse(first)["source"], "tickflow");
  // The count for the klines path takes in the batch path below it, so the batch requests are
  // subtracted.
  EXPECT_EQ(requests_to("/v1/klines") - requests_to("/v1/klines/batch"), 1u);
}

TEST_F(MarketCommands, AStoreErrorIsNeverReportedAsAMissingKey) {
  // From here the saved key cannot be decrypted. Each command has to report that, and may not go
  // on as if no key had been saved.
  break_key();
  for (const char* command : {"get_candles", "test_fuyao_connection", "search_tickers", "load_more_candles"}) {
    // Each command gets arguments that are valid for it, so a failure cannot come from decoding
    // them.
    const Json args = std::string(command) == "search_tickers"          ? Json{{"query", "zzzz"}}
                      : std::string(command) == "test_fuyao_connection" ? Json::object()
                                                                        : Json{{"thscode", "600519.SH"},
                                                                               {"timeframe", "1d"},
                                                                               {"adjust", "forward"},
                                                                               {"beforeMs", 1'700'000'000'000}};
    const auto a = call(command, args);
    EXPECT_FALSE(a.ok) << command << ": " << a.body;
    EXPECT_NE(a.body.find("无法解密"), std::string::npos) << command << ": " << a.body;
  }
}

// ---- load_more_candles -------------------------------------------------------------

TEST_F(MarketCommands, OlderHistoryStopsAtTheFloorAndAsksOneMillisecondLater) {
  // With beforeMs exactly at the floor nothing older can exist, so the answer is empty, has_more
  // is false and no request is made. One millisecond later, the sources are asked.
  const Json at_floor{
      {"thscode", "600519.SH"}, {"timeframe", "1d"}, {"adjust", "forward"}, {"beforeMs", CN_HISTORY_FLOOR_MS}};
  const auto r = call_ok("load_more_candles", at_floor);
  EXPECT_EQ(r["added_count"], 0);
  EXPECT_EQ(r["has_more"], false);
  EXPECT_EQ(server.request_count(), 0u);
  Json after = at_floor;
  after["beforeMs"] = CN_HISTORY_FLOOR_MS + 1;
  call_ok("load_more_candles", after);
  EXPECT_GE(requests_to("/v1/klines"), 1u);
  // The bad values are spliced in as raw JSON text, so each arrives exactly as written. A
  // whole-valued 1.0 is refused as well as 1.5, a string and null.
  for (const char* bad : {"1.0", "1.5", "\"1700000000000\"", "null"}) {
    const auto a =
        app->call("load_more_candles",
                  std::string(R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward","beforeMs":)") + bad + "}");
    EXPECT_FALSE(a.ok) << bad;
    // rfind with position 0 tests the start of the text; the rest of the message differs from
    // value to value.
    EXPECT_EQ(a.body.rfind("invalid args `beforeMs` for command `load_more_candles`: ", 0), 0u) << a.body;
  }
}

// Cooling provider skipped without a request; a time-out counted; bars only at or after
// beforeMs count as a success yet move on; the fourth provider's older bars are merged.
TEST_F(MarketCommands, OlderHistoryWalksTheFourProviderChain) {
  // The chain's request to the historical prices path needs a saved key.
  save_key("fy-key-1");
  // The short time-out of 400 ms lets the silent provider below fail quickly.
  point_clients_at(app->state, server.base_url(), std::chrono::milliseconds(400));
  const std::int64_t before = today_ - 100 * 86'400'000LL;
  ASSERT_TRUE(store_->upsert_candles("600519.SH", "forward", "unified", daily_bars(today_, 100)));
  // Two failures in a row are enough to make a provider cool down, so tickflow must be passed
  // over.
  app->state.provider_health.record_failure("tickflow", "cn", "x");
  app->state.provider_health.record_failure("tickflow", "cn", "x");
  // Takes the request and never answers, so the client runs into its time-out.
  server.on_get("/appstock/app/fqkline/get", FakeReply::silence());
  // The single bar is dated exactly at beforeMs. The limit is exclusive, so this bar adds nothing
  // and the chain has to go on to the next provider.
  server.on_get(
      "/api/a-share/prices/historical",
      FakeReply::json(fmt::format(R"({{"code":0,"data":{{"item":[{{"date_ms":{},"open_price":10,"high_price":11,)"
                                  R"("low_price":9,"close_price":10.5}}]}}}})",
                                  before)));
  // Yahoo writes Shanghai codes with .SS. The fixture holds another share's bars, which does not
  // matter here: what counts is that they are older than the limit.
  server.on_get("/v8/finance/chart/600519.SS",
                FakeReply::json(provider_fixture("yahoo", "chart_AAPL_2020-01-02_daily.json")));
  const auto r = call_ok("load_more_candles",
                         {{"thscode", "600519.SH"}, {"timeframe", "1d"}, {"adjust", "forward"}, {"beforeMs", before}});
  // One request each for the three providers asked and none for the cooling one: nobody is retried
  // and nobody is left out.
  EXPECT_EQ(requests_to("/v1/klines") - requests_to("/v1/klines/batch"), 0u);
  EXPECT_EQ(requests_to("/appstock/"), 1u);
  EXPECT_EQ(requests_to("/api/a-share/prices/historical"), 1u);
  EXPECT_EQ(requests_to("/v8/finance/chart/600519.SS"), 1u);
  const auto rows = app->state.provider_health.snapshot();
  // The key joins provider and market, as in "tencent:cn", and must be present in the snapshot
  // because the result is dereferenced directly.
  auto row = [&](const std::string& key) {
    return *std::find_if(rows.begin(), rows.end(), [&](const auto& h) { return h.provider == key; });
  };
  // The time-out counts as one failure. A recorded latency marks the other two as successes,
  // including the one whose bar was of no use.
  EXPECT_EQ(row("tencent:cn").consecutive_failures, 1u);
  EXPECT_TRUE(row("fuyao:cn").last_latency_ms.has_value());
  EXPECT_TRUE(row("yahoo:cn").last_latency_ms.has_value());
  EXPECT_GT(r["added_count"].get<int>(), 0);
  // The answer is the whole series, the 100 stored bars plus the added ones, with the oldest
  // first.
  EXPECT_EQ(r["candles"].size(), 100 + r["added_count"].get<std::size_t>());
  EXPECT_LT(r["candles"][0]["date_ms"].get<std::int64_t>(), before);
}

// Daily bars from the chain never reach an intraday chart: it is answered its own minute
// bars, with nothing more to get, however long the stored daily series is.
TEST_F(MarketCommands, OlderDailyBarsAreNotCachedUnderAnIntradayKey) {
  // 50 and 500 lie on either side of the chart's 300 bars, so neither a shorter nor a longer daily
  // series may take its place.
  for (const int daily : {50, 500}) {
    const CandleList minutes = daily_bars(today_, 300);  // stands for the chart's minute bars
    insert_candle_series_cache(app->state, "600519.SH", "5m", "forward", minutes);
    // Registering the path again replaces the reply, so the second round serves the longer series.
    server.on_get("/v1/klines", FakeReply::json(tickflow_klines_body(
                                    "600519.SH", daily_bars(today_ - 400 * 86'400'000LL, daily), true)));
    const auto r = call_ok("load_more_candles", {{"thscode", "600519.SH"},
                                                 {"timeframe", "5m"},
                                                 {"adjust", "forward"},
                                                 {"beforeMs", today_ - 299 * 86'400'000LL}});
    EXPECT_EQ(r["added_count"], 0) << daily;
    EXPECT_EQ(r["has_more"], false) << daily;
    EXPECT_EQ(r["candles"].size(), 300u) << daily;
    EXPECT_EQ(r["candles"][0]["date_ms"], minutes[0].date_ms) << daily;
    // The cached series has to stay as it was too, or the next get_candles would show daily bars
    // on the minute chart.
    EXPECT_EQ(get_candle_series_cache(app->state, "600519.SH", "5m", "forward")->size(), 300u);
    // The fetched bars are kept, but under the daily series. After the second round 500 are
    // expected, not 550, so bars of the same day replace the earlier ones.
    EXPECT_EQ(store_->load_candles("600519.SH", "forward", "unified")->size(),
              static_cast<std::size_t>(daily));  // stored as daily
  }
}

// Demo bars are never extended: real older bars replace them whole.
TEST_F(MarketCommands, OlderHistoryNeverMergesIntoDemoBars) {
  // The first crypto source fails, so the older bars have to come from the second one.
  server.on_get("/api/v3/klines", FakeReply::status_only(503));
  server.on_get("/api/v5/market/history-candles", FakeReply::json(provider_fixture("crypto", "okx_candles_doc.json")));
  server.on_get("/api/v5/market/candles", FakeReply::json(provider_fixture("crypto", "okx_candles_doc.json")));
  const Json args{{"thscode", "BTCUSDT.CRYPTO"}, {"timeframe", "5m"}, {"adjust", "forward"}, {"beforeMs", today_}};
  const auto r = call_ok("load_more_candles", args);  // known: demo bars (nothing stored, no key)
  ASSERT_FALSE(r["candles"].empty());
  // Every returned bar counts as added, which means that no demo bar is left among them.
  EXPECT_EQ(r["added_count"].get<std::size_t>(), r["candles"].size());
  EXPECT_LT(r["candles"].size(), 520u);
}

// ---- get_snapshots -----------------------------------------------------------------

TEST_F(MarketCommands, ACodeDifferingInCaseOrBlanksGetsOneLiveQuote) {
  server.on_get("/q=sh600519",
                FakeReply::text(provider_fixture("tencent", "quotes_sh_sz_hk.gbk.txt"), "text/plain; charset=GBK"));
  // The codes are trimmed and put in upper case before duplicates are dropped: " 600519.sh" and
  // "600519.SH" become one code and give one quote.
  const auto quotes = call_ok("get_snapshots", {{"thscodes", {" 600519.sh", "600519.SH"}}});
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0]["thscode"], "600519.SH");
  // An empty list is a valid question with an empty answer, while a missing thscodes key is an
  // error.
  EXPECT_EQ(call_ok("get_snapshots", {{"thscodes", Json::array()}}), Json::array());
  EXPECT_FALSE(call("get_snapshots", Json::object()).ok);
}

// ---- search_tickers ----------------------------------------------------------------

TEST_F(MarketCommands, SearchAnswersFromTheStoreWithoutAskingTheNetwork) {
  ASSERT_TRUE(store_->upsert_instruments("SH", {{"600519.SH", "600519", "贵州茅台", "SSE", "a-share", "CNY"}}));
  const auto r = call_ok("search_tickers", {{"query", "600519"}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["name"], "贵州茅台");
  EXPECT_EQ(server.request_count(), 0u);
  // A blank query is not matched against anything: it gives ten rows although the store holds one,
  // so the others come from elsewhere.
  EXPECT_EQ(call_ok("search_tickers", {{"query", "  "}}).size(), 10u);
}

TEST_F(MarketCommands, AaplWithoutAUsListFindsTheFallbackRowAndSkipsYahoo) {
  // The three mainland exchanges share one fixture and Hong Kong has its own; what they list
  // matters less than that they load.
  for (const char* ex : {"SH", "SZ", "BJ", "HK"})
    server.on_get(std::string("/v1/exchanges/") + ex + "/instruments",
                  FakeReply::json(provider_fixture(
                      "tickflow", std::string("instruments_") + (std::string(ex) == "HK" ? "HK" : "SH") + ".json")));
  // Without the US list the catalogue cannot know AAPL, so the row has to come from the fallback.
  server.on_get("/v1/exchanges/US/instruments", FakeReply::status_only(503));
  const auto r = call_ok("search_tickers", {{"query", "AAPL"}});
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0]["thscode"], "AAPL.US");
  // A fallback row is answer enough, so no online search follows.
  EXPECT_EQ(requests_to("/v1/finance/search"), 0u);
  EXPECT_EQ(store_->search_instruments("AAPL", 10)->front().thscode, "AAPL.US");  // kept under "ONLINE"
}

// Letters may name a foreign share that the catalogue does not hold yet. A local match is
// therefore not final until both the Hong Kong and the US list are stored.
TEST_F(MarketCommands, LettersTheCatalogueAnsweredAskYahooOnlyWhileItLacksTheHkOrUsList) {
  ASSERT_TRUE(store_->upsert_instruments("SH", {{"510300.SH", "510300", "沪深300ETF", "SSE", "fund-etf", "CNY"}}));
  const std::pair<const char*, TickerInfo> abroad[] = {
      {"HK", {"00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"}},
      {"US", {"AAPL.US", "AAPL", "Apple Inc.", "US", "us-stock", "USD"}},
  };
  // Holds the count after the previous round, so each round has to make a new request of its own.
  std::size_t asked = 0;
  for (const auto& [group, row] : abroad) {
    const auto r = call_ok("search_tickers", {{"query", "etf"}});
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0]["thscode"], "510300.SH");
    EXPECT_GT(requests_to("/v1/finance/search"), asked) << "before the " << group << " list";
    asked = requests_to("/v1/finance/search");
    // The list is stored after the check: the first round runs with neither list, the second with
    // Hong Kong alone, and the search after the loop with both.
    ASSERT_TRUE(store_->upsert_instruments(group, {row}));
  }
  EXPECT_EQ(call_ok("search_tickers", {{"query", "etf"}})[0]["thscode"], "510300.SH");
  // With both lists present, the local match is final and the count stays put.
  EXPECT_EQ(requests_to("/v1/finance/search"), asked);
  // A query the catalogue cannot answer still goes out.
  (void)call_ok("search_tickers", {{"query", "zzzq"}});
  EXPECT_GT(requests_to("/v1/finance/search"), asked);
}

TEST_F(MarketCommands, TwoConcurrentSearchesDownloadEachListOnce) {
  for (const char* ex : {"SH", "SZ", "BJ", "HK", "US"}) {
    FakeReply list = FakeReply::json(
        provider_fixture("tickflow", std::string("instruments_") + (std::string(ex) == "US" ? "US" : "SH") + ".json"));
    // The delay keeps the first download running while the second search starts; without it the
    // second could simply find the lists stored.
    list.delay = std::chrono::milliseconds(200);
    server.on_get(std::string("/v1/exchanges/") + ex + "/instruments", list);
  }
  auto p1 = std::make_shared<std::promise<host::Answer>>(), p2 = std::make_shared<std::promise<host::Answer>>();
  // The two queries differ and are meant to match nothing, so what they share is the download and
  // not a remembered answer.
  app->dispatcher.invoke("search_tickers", R"({"query":"zz-none"})", [p1](host::Answer a) { p1->set_value(a); });
  app->dispatcher.invoke("search_tickers", R"({"query":"zz-other"})", [p2](host::Answer a) { p2->set_value(a); });
  EXPECT_TRUE(p1->get_future().get().ok);
  EXPECT_TRUE(p2->get_future().get().ok);
  // The searches answer before the download ends: wait until every list has been asked
  // for, then long enough for a second download to show.
  auto all_asked = [&] {
    for (const char* ex : {"SH", "SZ", "BJ", "HK", "US"})
      if (requests_to(std::string("/v1/exchanges/") + ex + "/") == 0) return false;
    return true;
  };
  // Waits up to 300 * 50 ms, or 15 seconds, and stops as soon as each list has been requested.
  for (int i = 0; i < 300 && !all_asked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Three times the 200 ms that a list takes, so a second round started after the first would show
  // in the counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  for (const char* ex : {"SH", "SZ", "BJ", "HK", "US"})
    EXPECT_EQ(requests_to(std::string("/v1/exchanges/") + ex + "/"), 1u) << ex;
}

TEST_F(MarketCommands, WithEverySourceCoolingTheBuiltInListAnswers) {
  // Two failures each under the "search" market put both online sources into their cool-down
  // before the first query.
  for (const char* p : {"tickflow", "yahoo"})
    for (int i = 0; i < 2; ++i) app->state.provider_health.record_failure(p, "search", "x");
  const auto r = call_ok("search_tickers", {{"query", "茅台"}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["thscode"], "600519.SH");
  // Cooling sources are passed over without a trial request.
  EXPECT_EQ(server.request_count(), 0u);
  // No match is an empty array, not an error.
  EXPECT_EQ(call_ok("search_tickers", {{"query", "qqqq 9999"}}), Json::array());
}

// ---- connection tests ----------------------------------------------------------------

TEST_F(MarketCommands, TickFlowBusyLatencyExcludesTheBody) {
  FakeReply busy = FakeReply::text("busy", "text/plain", 503);
  // The head comes at once and the body 800 ms later. A latency under 500 shows that the clock
  // stops at the head, while the message still quotes the body, so the body is read afterwards.
  busy.body_delay = std::chrono::milliseconds(800);
  server.on_get("/v1/exchanges", busy);
  const auto r = call_ok("test_tickflow_connection", Json::object());
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["message"], "TickFlow HTTP 503: busy");
  EXPECT_LT(r["latency_ms"].get<int>(), 500);

  server.on_get("/v1/exchanges", FakeReply::json(provider_fixture("tickflow", "exchanges.json")));
  // The total is the sum over the exchanges: 2318 + 2851 + 252 + 2643 + 11876 = 19940.
  const auto ok = call_ok("test_tickflow_connection", Json::object());
  EXPECT_EQ(ok["message"],
            "TickFlow 免费接口连通正常，共 19940 标的 [SH(2318) / SZ(2851) / BJ(252) / HK(2643) / US(11876)]");
}

TEST_F(MarketCommands, FuyaoConnectionTest) {
  // A key of blanks counts as no key: the user is asked to enter one, and the latency is 0 because
  // nothing was timed.
  const auto none = call_ok("test_fuyao_connection", {{"apiKey", "   "}});
  EXPECT_EQ(none, (Json{{"ok", false}, {"message", "请先输入同花顺扶摇 API Key"}, {"latency_ms", 0}}));
  // The refusal is in the code field of the reply body, so the command has to look into the body
  // to find that the key is bad.
  server.on_get(FUYAO_TICKER_SEARCH_PATH, FakeReply::json(provider_fixture("fuyao", "envelope_code_2001.json")));
  const auto bad = call_ok("test_fuyao_connection", {{"apiKey", " fy-key-1 "}});
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["message"].get<std::string>().rfind("API Key 无效或缺失 (code=2001)", 0), 0u) << bad["message"];
  // Read right after the call, while the last request is still the one the test made. The blanks
  // around the key must be gone in the header.
  const auto request = server.requests().back();
  EXPECT_EQ(request.header("X-api-key"), "fy-key-1");
  EXPECT_EQ(request.param("q"), "300750");
  EXPECT_EQ(request.param("limit"), "1");
}

TEST_F(MarketCommands, CryptoConnectionTestFallsBackToOkx) {
  server.on_get("/api/v3/ticker/24hr", FakeReply::status_only(503));
  // The price 2.125 is exact in binary and lies halfway between 2.12 and 2.13, so it shows how
  // ties are rounded.
  server.on_get("/api/v5/market/ticker",
                FakeReply::json(R"({"code":"0","msg":"","data":[{"instId":"BTC-USDT","last":"2.125","open24h":"2",)"
                                R"("high24h":"3","low24h":"1","vol24h":"1","volCcy24h":"1","ts":"1710000000000"}]})"));
  const auto r = call_ok("test_crypto_connection", Json::object());
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["message"], "Binance 暂不可用，已自动切换 OKX 备源（BTCUSDT 现价 2.12）");  // ties to even
  // Rows are read by position, so a change in the order of providers breaks these checks; the
  // names are compared first to make that plain.
  const auto rows = app->state.provider_health.snapshot();
  EXPECT_EQ(rows[5].provider, "binance");
  // The failed first source is counted even though the command as a whole succeeded.
  EXPECT_EQ(rows[5].consecutive_failures, 1u);
  EXPECT_EQ(rows[6].provider, "okx");
  EXPECT_TRUE(rows[6].available);
  EXPECT_TRUE(rows[6].last_latency_ms.has_value());

  // The Binance path still answers 503 from above, so now both sources fail and the message has to
  // name each with its own status.
  server.on_get("/api/v5/market/ticker", FakeReply::status_only(502));
  const auto both = call_ok("test_crypto_connection", Json::object());
  EXPECT_EQ(both["message"], "Binance 失败: Binance 快照 HTTP 503；OKX 失败: OKX 快照 HTTP 502");
}

TEST_F(MarketCommands, TencentAndSinaConnectionTests) {
  server.on_get("/q=sz300750", FakeReply::status_only(502));
  const auto down = call_ok("test_tencent_connection", Json::object());
  EXPECT_EQ(down["message"], "腾讯实时行情 HTTP 502");
  // A connection test feeds the same health record as ordinary requests, so a failed one counts
  // towards a cool-down.
  EXPECT_EQ(app->state.provider_health.snapshot()[1].consecutive_failures, 1u);
  // No reply is registered for this source, so the test fails; the count of one shows that it is
  // not tried again.
  const auto sina = call_ok("test_sina_global_connection", Json::object());
  EXPECT_EQ(sina["ok"], false);
  EXPECT_EQ(requests_to("/list="), 1u);
}

}  // namespace
