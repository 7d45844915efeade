/*
 * Runs the monitor end to end against a temporary store, a scripted router and a recorded event
 * bus. The first tests drive single polls: which codes are asked for, what is published, merged
 * into candles and fired as alerts, and how overlapping polls queue up. One test covers the
 * write-back of fired alerts against edits made in the meantime, and the last two run the
 * background loop. Work happens on the app's runtime while the test thread waits on futures or
 * polls with eventually(), so the gate in the router is what fixes the order of steps.
 */
#include <future>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "market/china_time.hpp"
#include "market/series_origin.hpp"
#include "monitor/fired_alerts.hpp"
#include "monitor/market_monitor.hpp"
#include "monitor/tests/fake_quote_router.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"
#include "testing/fake_server.hpp"

using namespace quorvel;
using namespace std::chrono_literals;
using nlohmann::json;
using quorvel::testing::eventually;
using quorvel::testing::FakeServer;
using quorvel::testing::test_quote;

namespace {

// The name is the same for each alert, and created_at sets its place in lists that run newest
// first.
AlertRecord alert(std::string id, std::string symbol, std::string condition, double threshold, std::int64_t created_at,
                  bool enabled = true) {
  return AlertRecord{std::move(id), std::move(symbol), "名称",    std::move(condition), threshold, "",
                     enabled,       std::nullopt,      created_at};
}

using PollResult = Result<std::vector<QuoteSnapshot>>;

// co_spawn needs a default-constructible result.
boost::asio::awaitable<std::optional<PollResult>> poll_task(App& app, std::optional<std::vector<std::string>> extra,
                                                            bool background) {
  co_return co_await poll_monitor_once(app, std::move(extra), background);
}

WatchlistItem item(std::string code) { return WatchlistItem{std::move(code), "t", "n", "SSE", "stock"}; }

// Fixture holding an app on a fresh store, with the router and the event log attached before any
// poll can start. The runtime has to stop before the members go, because its coroutines use the
// router, the log and the state.
class Monitor : public quorvel::testing::TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    app_ = std::make_unique<quorvel::testing::TestApp>(store_);
    events_ = std::make_unique<quorvel::testing::EventLog>(app_->events);
    router_.plug_into(app_->state);
    // Clears the watchlist so that a poll sees only the codes a test adds itself.
    ASSERT_TRUE(store_->replace_watchlist({}));
  }
  void TearDown() override {
    app_->runtime.stop();  // before the state goes
    router_.drop_hold();
    // The app works on store_, so it is destroyed before the base class tears the store down.
    app_.reset();
    TempStore::TearDown();
  }

  // Starts the poll on the runtime and returns at once, which lets a test act while the poll is
  // held in the router.
  std::future<std::optional<PollResult>> start_poll(std::optional<std::vector<std::string>> extra, bool background) {
    return boost::asio::co_spawn(app_->runtime.executor(), poll_task(app_->app, std::move(extra), background),
                                 boost::asio::use_future);
  }
  PollResult poll(std::optional<std::vector<std::string>> extra = {}, bool background = true) {
    // Blocks until the poll is done. With the router on hold and no token released, this would
    // wait forever; use start_poll() there.
    return *start_poll(std::move(extra), background).get();
  }
  void add(const AlertRecord& a) { ASSERT_TRUE(store_->upsert_alert(a)); }
  AlertRecord stored(const std::string& id) {
    const auto list = store_->list_alerts();
    for (auto& a : *list)
      if (a.id == id) return a;
    // ASSERT macros return void and can't be used in a function with a result, so the failure is
    // recorded and an empty record returned.
    ADD_FAILURE() << "no alert " << id;
    return {};
  }

  std::unique_ptr<quorvel::testing::TestApp> app_;
  std::unique_ptr<quorvel::testing::EventLog> events_;
  quorvel::testing::FakeQuoteRouter router_;
};

}  // namespace

TEST_F(Monitor, CodesComeInOrderTrimmedAndDistinctByExactText) {
  app_->state.active_symbol.set(" 600519.SH ");
  // The ideographic space trims to nothing and is dropped. "000001.sz" stays next to "000001.SZ"
  // because only exact text counts as a duplicate.
  ASSERT_TRUE(store_->replace_watchlist({item("600519.SH"), item(" 000001.SZ"), item("000001.sz"), item("\u3000")}));
  add(alert("older", "AAPL.US", "price_above", 1, 1));
  add(alert("newer", " 300750.SZ\t", "price_above", 1, 2));
  add(alert("off", "688981.SH", "price_above", 1, 3, false));

  // Of the four extras only 00700.HK is new: the first is already on the watchlist, the second is
  // blank, and the last repeats the third after trimming.
  EXPECT_TRUE(poll(std::vector<std::string>{"000001.SZ", "", " 00700.HK ", "00700.HK"}, false));
  EXPECT_TRUE(poll());
  const auto calls = router_.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The order is the active symbol, then the watchlist, then enabled alerts from newest to oldest,
  // so 300750.SZ (created at 2) precedes AAPL.US (created at 1). Extras go last.
  const std::vector<std::string> base = {"600519.SH", "000001.SZ", "000001.sz", "300750.SZ", "AAPL.US"};
  auto with_extra = base;
  with_extra.push_back("00700.HK");
  EXPECT_EQ(calls[0].codes, with_extra);
  EXPECT_TRUE(calls[0].full_fallback);  // on demand
  EXPECT_EQ(calls[1].codes, base);
  EXPECT_FALSE(calls[1].full_fallback);  // background
  EXPECT_TRUE(events_->all().empty());   // the router answered no quote
}

TEST_F(Monitor, NothingToWatchAsksNothingAndSendsNothing) {
  app_->state.active_symbol.set("  ");
  add(alert("off", "600519.SH", "price_above", 1, 1, false));
  // Each source is blank or disabled here, so the poll must succeed with an empty list without
  // calling the router.
  auto r = poll(std::vector<std::string>{" ", ""}, false);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  EXPECT_EQ(router_.call_count(), 0u);

  // A router error ends the poll with its text; no event either way.
  app_->state.active_symbol.set("600519.SH");
  router_.answer = [](const std::vector<std::string>&) -> Result<RoutedSnapshots> { return err("database is locked"); };
  auto failed = poll();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "database is locked");
  EXPECT_TRUE(events_->all().empty());
}

TEST_F(Monitor, APollPublishesMergesAndFiresLiveAlertsOnce) {
  FakeServer receiver;
  receiver.on_post("/hook", quorvel::testing::Reply::status_only(200));
  // The blanks around the URL are deliberate: the pushes arrive only if the stored value is
  // trimmed before use.
  ASSERT_TRUE(store_->set_app_kv("alert_webhook_url", "  " + receiver.base_url() + "/hook?token=T0K "));
  app_->state.active_symbol.set("600519.SH");
  // The created_at values 4 to 1 fix the positions checked below: live, blanks, demo, off.
  add(alert("live", "600519.SH", "price_above", 100, 4));
  add(alert("blanks", " 000001.SZ ", "price_below", 20, 3));  // matched like the polled code
  add(alert("demo", "300750.SZ", "price_above", 1, 2));       // its quote is a demo quote
  add(alert("off", "600519.SH", "price_above", 1, 1, false));

  // A daily series of the live code whose last bar is yesterday (China date).
  const auto today = *china_day_of_ms(unix_now_ms());
  Candle last;
  last.time = china_midnight_secs(today - date::days(1));
  last.date_ms = last.time * 1000;
  last.open = last.high = last.low = last.close = 100;
  app_->state.candle_cache.insert({"600519.SH", "1d", "forward"}, CandleList{last});
  const auto demo_series = share_demo_candles(CandleList{last});
  app_->state.candle_cache.insert_shared({"300750.SZ", "1d", "forward"}, demo_series);
  // Never merged, while the alert on its code still fires.
  const auto intraday = app_->state.candle_cache.insert({"000001.SZ", "5m", "forward"}, CandleList{last});

  router_.answer = [](const std::vector<std::string>&) -> Result<RoutedSnapshots> {
    RoutedSnapshots r;
    // By price alone three enabled alerts would fire: 111 is above 100, 9.5 is below 20 and 50 is
    // above 1. The last must not, since 300750.SZ is missing from live_codes.
    r.quotes = {test_quote("600519.SH", 111), test_quote("000001.SZ", 9.5), test_quote("300750.SZ", 50)};
    r.live_codes = {"600519.SH", "000001.SZ"};
    return r;
  };
  auto quotes = poll();
  ASSERT_TRUE(quotes);
  ASSERT_EQ(quotes->size(), 3u);

  // This order is part of the contract with the page: quotes first, then bars, then alerts.
  EXPECT_EQ(events_->names(), (std::vector<std::string>{"snapshots-updated", "live-bar-updated", "alerts-triggered"}));
  const auto snaps = json::parse(events_->payloads("snapshots-updated").at(0));
  ASSERT_EQ(snaps["snapshots"].size(), 3u);
  EXPECT_EQ(snaps["snapshots"][2]["thscode"], "300750.SZ");  // demo quotes are published
  EXPECT_TRUE(snaps["snapshots"][0]["timestamp"].is_null());
  // The poll's own time can't be known beforehand, so it is read from the first event; the alert's
  // id, its timestamp and triggered_at must all carry the same value.
  const std::int64_t now_ms = snaps["timestamp"];

  const auto bar = json::parse(events_->payloads("live-bar-updated").at(0));
  EXPECT_EQ(bar["thscode"], "600519.SH");
  EXPECT_EQ(bar["timeframe"], "1d");
  EXPECT_EQ(bar["adjust"], "forward");
  EXPECT_EQ(bar["is_new_bar"], true);
  EXPECT_EQ(bar["candle"]["close"], 111.0);
  // Yesterday's bar plus the one appended for today.
  EXPECT_EQ(app_->state.candle_cache.get({"600519.SH", "1d", "forward"})->size(), 2u);
  EXPECT_EQ(app_->state.candle_cache.get({"300750.SZ", "1d", "forward"}), demo_series);
  EXPECT_EQ(app_->state.candle_cache.get({"000001.SZ", "5m", "forward"}), intraday);

  const auto fired = json::parse(events_->payloads("alerts-triggered").at(0));
  ASSERT_EQ(fired["triggered"].size(), 2u);
  // Pins the whole toast: the id joins the alert id and the time, the price has two decimals, and
  // the threshold is written without any.
  EXPECT_EQ(fired["triggered"][0], json::parse(R"({"id":"toast_live_)" + std::to_string(now_ms) +
                                               R"(","alert_id":"live","symbol":"600519.SH","name":"名称",)"
                                               R"("message":"现价 111.00 突破 ≥ 100","timestamp":)" +
                                               std::to_string(now_ms) + "}"));
  EXPECT_EQ(fired["triggered"][1]["alert_id"], "blanks");
  ASSERT_EQ(fired["alerts"].size(), 4u);  // every alert, newest first, fired ones disarmed
  EXPECT_EQ(fired["alerts"][0]["id"], "live");
  EXPECT_EQ(fired["alerts"][0]["enabled"], false);
  EXPECT_EQ(fired["alerts"][0]["triggered_at"], now_ms);
  // Index 2 is the demo alert, whose condition was met by a quote that is not live, so it stays
  // armed.
  EXPECT_EQ(fired["alerts"][2]["enabled"], true);

  // What the page was told must also be in the store, or the alert would fire again on the next
  // poll.
  EXPECT_FALSE(stored("live").enabled);
  EXPECT_EQ(stored("live").triggered_at, now_ms);
  EXPECT_EQ(stored("blanks").triggered_at, now_ms);
  EXPECT_TRUE(stored("demo").enabled);
  EXPECT_FALSE(stored("demo").triggered_at);

  // One push per fired alert, to the trimmed URL.
  ASSERT_TRUE(eventually([&] { return receiver.request_count() == 2; }));
  std::vector<std::string> titles;
  for (const auto& r : receiver.requests()) {
    EXPECT_EQ(r.param("token"), "T0K");
    titles.push_back(json::parse(r.body)["title"]);
  }
  // The two pushes may arrive in either order. The title shows the symbol as stored, blanks
  // included, and a blank sorts before the digit 6.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Quorvel 警报 · 名称 ( 000001.SZ )", "Quorvel 警报 · 名称 (600519.SH)"}));

  // The next poll fires nothing more.
  ASSERT_TRUE(poll());
  // The same prices meet the same conditions again, but both alerts are now disarmed; quotes are
  // still published on each poll.
  EXPECT_EQ(events_->payloads("alerts-triggered").size(), 1u);
  EXPECT_EQ(events_->payloads("snapshots-updated").size(), 2u);
}

TEST_F(Monitor, OverlappingPollsRunOneAtATimeSoAnAlertFiresOnce) {
  app_->state.active_symbol.set("600519.SH");
  add(alert("a", "600519.SH", "price_above", 100, 1));
  router_.answer = [](const std::vector<std::string>&) -> Result<RoutedSnapshots> {
    RoutedSnapshots r;
    r.quotes = {test_quote("600519.SH", 111)};
    r.live_codes = {"600519.SH"};
    return r;
  };
  // Keeps the first poll inside the router, so the second one is certain to start while it is
  // unfinished.
  router_.hold(app_->runtime.executor());
  auto background = start_poll(std::nullopt, true);
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 1; }));
  auto on_demand = start_poll(std::nullopt, false);
  std::this_thread::sleep_for(50ms);  // room for a second poll to reach the router
  // The second poll is waiting before the router, not in it.
  EXPECT_EQ(router_.call_count(), 1u);
  router_.release();
  // This second token is buffered for the poll that is still queued; without it that poll would
  // block at the gate.
  router_.release();
  ASSERT_TRUE(*background.get());
  ASSERT_TRUE(*on_demand.get());
  EXPECT_EQ(router_.call_count(), 2u);
  EXPECT_EQ(router_.max_active(), 1);
  // The second poll got the same price but came after the first had disarmed the alert.
  EXPECT_EQ(events_->payloads("alerts-triggered").size(), 1u);
}

TEST_F(Monitor, FiredAlertWriteBackNeverRevivesOrUndoes) {
  const std::vector<AlertRecord> read = {alert("deleted", "600519.SH", "price_above", 100, 3),
                                         alert("edited", "600519.SH", "price_above", 100, 2),
                                         alert("kept", "600519.SH", "price_above", 100, 1)};
  for (const auto& a : read) add(a);
  // All three alerts fire at 111 against 100. The evaluation works on the list read earlier, so it
  // becomes outdated through the two changes below.
  auto evaluation = evaluate_alerts(read, {test_quote("600519.SH", 111)}, 5000);
  ASSERT_EQ(evaluation.fired.size(), 3u);

  // Meanwhile the user deletes one alert and raises the threshold of another.
  ASSERT_TRUE(store_->delete_alert("deleted"));
  auto edited = read[1];
  edited.threshold = 150;
  ASSERT_TRUE(store_->upsert_alert(edited));

  const auto outcome = store_fired_alerts(*store_, std::move(evaluation));
  // The deleted alert must not be written back, and the edited one no longer matches what was
  // evaluated, so neither is reported as triggered.
  ASSERT_EQ(outcome.triggered.size(), 1u);
  EXPECT_EQ(outcome.triggered[0].alert_id, "kept");
  const auto now = *store_->list_alerts();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], edited);  // still armed, with the new threshold
  EXPECT_FALSE(now[1].enabled);
  EXPECT_EQ(now[1].triggered_at, 5000);
  EXPECT_EQ(outcome.alerts, now);  // the page gets the list as it now stands
}

TEST_F(Monitor, LoopPollsOnWakeAndAWakeDuringAPollCountsOnce) {
  app_->state.active_symbol.set("600519.SH");
  router_.hold(app_->runtime.executor());
  MonitorTiming timing;
  timing.start_delay = 0ms;
  // With an hour between polls, any poll after the first can only come from a wake.
  timing.next_wait = [] { return std::chrono::milliseconds(1h); };
  start_market_monitor(app_->app, timing);

  // The first poll needs no wake and is now held at the gate, so both wakes below fall within it.
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 1; }));
  app_->state.monitor_wake.notify();
  app_->state.monitor_wake.notify();
  router_.release();
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 2; }));
  EXPECT_FALSE(app_->state.monitor_wake.try_take());  // the two wakes were one
  // Ends the second poll. The later release is for the third, which the single wake between them
  // starts.
  router_.release();
  app_->state.monitor_wake.notify();
  router_.release();
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 3; }));
}

TEST_F(Monitor, LoopWritesAPollErrorAndGoesOn) {
  app_->state.active_symbol.set("600519.SH");
  // No hold is set, so each poll fails at once and only the wakes pace the loop.
  router_.answer = [](const std::vector<std::string>&) -> Result<RoutedSnapshots> {
    return err("no such table: app_kv");
  };
  MonitorTiming timing;
  timing.start_delay = 0ms;
  timing.next_wait = [] { return std::chrono::milliseconds(1h); };
  ::testing::internal::CaptureStderr();
  start_market_monitor(app_->app, timing);
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 1; }));
  app_->state.monitor_wake.notify();
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 2; }));
  app_->state.monitor_wake.notify();  // the third poll starts after the second one's line
  ASSERT_TRUE(eventually([&] { return router_.call_count() == 3; }));
  // Stops the loop before the captured text is read, so nothing more is written to stderr
  // meanwhile.
  app_->runtime.stop();
  const std::string line = "background market monitor poll error: no such table: app_kv\n";
  // Only two lines are compared, because the third poll may or may not have written its own before
  // the runtime stopped.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().substr(0, 2 * line.size()), line + line);
}
