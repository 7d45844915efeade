// One background poll over a realistic watch set, alert evaluation at scale, and the
// live-bar merge over a full series cache. The quote router is the seam's fake: it
// answers every code at once from memory, so the poll's own cost is what is measured.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "market/china_time.hpp"
#include "monitor/alert_evaluation.hpp"
#include "monitor/live_bar_step.hpp"
#include "monitor/market_monitor.hpp"

using namespace quorvel;

namespace {

// Odd numbers get SH and even ones SZ: code(1) is 600001.SH, code(2) is 600002.SZ.
std::string code(int i) { return fmt::format("{:06d}.{}", 600000 + i, i % 2 ? "SH" : "SZ"); }

QuoteSnapshot quote_of(const std::string& c, double last, std::int64_t at) {
  QuoteSnapshot q;
  q.thscode = c;
  q.ticker = c.substr(0, 6);
  q.last_price = last;
  q.price_change = 0.12;
  q.price_change_ratio_pct = 1.2;
  q.open_price = q.high_price = q.low_price = q.prev_price = last;
  q.volume = 123456;
  q.turnover = 9876543.21;
  q.timestamp = at;
  return q;
}

// 500 daily bars ending on the China date of `at`.
CandleList daily_series(std::int64_t at, double close) {
  CandleList out(500);
  const auto last_day = *china_day_of_ms(at);
  for (int i = 0; i < 500; ++i) {
    auto& c = out[i];
    // i = 0 lies 499 days before last_day and i = 499 on it, so a quote stamped `at` belongs to
    // the last bar's day. Weekends are not skipped.
    c.time = china_midnight_secs(last_day - date::days(499 - i));
    c.date_ms = c.time * 1000;
    c.open = c.high = c.low = c.close = close;
    c.volume = 1000;
  }
  return out;
}

AlertRecord alert_of(int i, const std::string& c, bool fires) {
  static const char* conditions[] = {"price_above", "price_below", "pct_above", "pct_below"};
  // Even k picks an "above" condition and odd k a "below" one, so the parity decides which side a
  // threshold must lie on. With a price of 10 and a change of 1.2 %, a threshold of 1 fires both
  // "above" kinds and 1e9 both "below" kinds.
  const int k = i % 4;
  // Thresholds out of reach unless the alert is meant to fire.
  const double threshold = fires ? (k % 2 == 0 ? 1 : 1e9) : (k % 2 == 0 ? 1e9 : -1e9);
  // Every third alert carries a note with blanks at both ends, so firing it also runs the trimming
  // and appending of the note.
  return AlertRecord{fmt::format("alt_1700000000000_{:04d}", i),
                     c,
                     "测试标的",
                     conditions[k],
                     threshold,
                     i % 3 ? "" : " 备注 ",
                     true,
                     std::nullopt,
                     1700000000000 + i};
}

// 1 active + 200 watchlist + 50 alert codes, 64 cached daily series of watched codes.
void BM_PollOnce(benchmark::State& st) {
  // The process id keeps parallel runs apart; leftovers under a reused id are removed before the
  // store is opened.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("quorvel-monitor-bench-{}", ::getpid());
  std::filesystem::remove_all(dir);
  auto opened = Storage::open(dir / "tamsek.sqlite3");
  if (!opened) {
    st.SkipWithError(opened.error().c_str());
    return;
  }
  std::shared_ptr<Storage> store = std::move(*opened);
  std::vector<WatchlistItem> items;
  for (int i = 1; i <= 200; ++i) items.push_back({code(i), code(i).substr(0, 6), "n", "SSE", "stock"});
  (void)store->replace_watchlist(items);
  // Alerts use codes 201 to 250, the watchlist 1 to 200 and the active symbol 0, so the sets do
  // not overlap and make 251 codes. None of these alerts can fire, so they stay armed and every
  // poll evaluates the same list.
  for (int i = 0; i < 50; ++i) (void)store->upsert_alert(alert_of(i, code(201 + i), false));

  Runtime runtime(2, 1);
  host::EventBus events;
  // Atomic because polls run on the runtime's threads while this function waits and later reads
  // the totals.
  std::atomic<std::size_t> event_bytes{0}, event_count{0};
  events.subscribe([&](const std::string&, const std::string& payload) {
    event_bytes += payload.size();
    ++event_count;
  });
  AppState state(store, runtime.executor());
  App app{state, runtime, events};
  state.active_symbol.set(code(0));
  const std::int64_t now = unix_now_ms();
  // Code 0 is the active symbol and 1 to 63 are on the watchlist, so each cached series gets a
  // quote. The bars close at 10 and the router keeps answering 10.5, so polls after the first
  // bring no new price.
  for (int i = 0; i < 64; ++i) state.candle_cache.insert({code(i), "1d", "forward"}, daily_series(now, 10));

  std::atomic<std::size_t> router_calls{0}, codes_asked{0};
  // A lambda coroutine reaches its captures through the closure object, so the stored function and
  // the captured counters must outlive every poll. The code list is taken by value and lives in
  // the frame.
  state.monitor.route_snapshots = [&](AppState&, std::vector<std::string> codes,
                                      bool) -> boost::asio::awaitable<Result<RoutedSnapshots>> {
    ++router_calls;
    codes_asked += codes.size();
    RoutedSnapshots r;
    r.quotes.reserve(codes.size());
    for (const auto& c : codes) {
      r.quotes.push_back(quote_of(c, 10.5, now));
      r.live_codes.insert(c);
    }
    co_return r;
  };
  auto poll = [&]() -> boost::asio::awaitable<std::size_t> {
    auto r = co_await poll_monitor_once(app, std::nullopt, true);
    // A failed poll counts as 0 quotes, so it shows in the "quotes" counter instead of ending the
    // run.
    co_return r ? r->size() : 0;
  };

  std::size_t quotes = 0;
  for (auto _ : st) {
    // get() blocks until the poll is done, so polls never overlap, and the measured time includes
    // the hand-over to the runtime's thread.
    quotes = boost::asio::co_spawn(runtime.executor(), poll(), boost::asio::use_future).get();
    benchmark::DoNotOptimize(quotes);
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["router_calls_per_poll"] = static_cast<double>(router_calls) / n;
  st.counters["codes_per_poll"] = static_cast<double>(codes_asked) / n;
  st.counters["quotes"] = static_cast<double>(quotes);
  st.counters["events_per_poll"] = static_cast<double>(event_count) / n;
  st.counters["event_kB_per_poll"] = static_cast<double>(event_bytes) / n / 1024;
  // The runtime's threads are stopped while the locals they refer to still exist. The store is
  // still open when its directory is removed, which POSIX allows.
  runtime.stop();
  std::filesystem::remove_all(dir);
}
// Real time is needed because the work happens on other threads; the CPU time of this one would be
// mostly waiting.
BENCHMARK(BM_PollOnce)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1,000 alerts over 250 codes against 250 quotes; Arg = alerts in 1,000 that fire.
void BM_EvaluateAlerts(benchmark::State& st) {
  const std::int64_t now = 1'709'532'000'000;
  std::vector<QuoteSnapshot> quotes;
  for (int i = 0; i < 250; ++i) quotes.push_back(quote_of(code(i), 10 + i * 0.01, now));
  std::vector<AlertRecord> alerts;
  const int firing = static_cast<int>(st.range(0));
  // With Arg 100 the step is 1000 / 100 = 10, so alerts 0, 10, 20 and so on fire, 100 in all;
  // their index is even, so only "above" conditions fire. The test for 0 prevents a division by
  // zero. Another Arg has to divide 1000 for the count to be exact and must not exceed it, or the
  // step becomes 0.
  for (int i = 0; i < 1000; ++i) alerts.push_back(alert_of(i, code(i % 250), firing > 0 && i % (1000 / firing) == 0));
  std::size_t fired = 0;
  for (auto _ : st) {
    auto list = alerts;  // the poll hands over the list it just read: copied untimed
    const auto start = std::chrono::steady_clock::now();
    auto r = evaluate_alerts(std::move(list), quotes, now);
    // The clock is read before r goes out of scope, so freeing the result is not counted.
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    fired = r.fired.size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["fired"] = static_cast<double>(fired);
}
BENCHMARK(BM_EvaluateAlerts)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A full cache of 64 daily series of 500 bars, every last bar moved by its live quote.
void BM_MergeLiveSeries(benchmark::State& st) {
  const std::int64_t now = unix_now_ms();
  CandleSeriesCache cache;
  RoutedSnapshots up, down;
  for (int i = 0; i < 64; ++i) {
    cache.insert({code(i), "1d", "forward"}, daily_series(now, 10));
    up.quotes.push_back(quote_of(code(i), 10.5, now));
    down.quotes.push_back(quote_of(code(i), 10.25, now));
    up.live_codes.insert(code(i));
    down.live_codes.insert(code(i));
  }
  const auto live_up = live_quote_map(up), live_down = live_quote_map(down);
  bool flip = false;
  std::size_t merged = 0;
  for (auto _ : st) {
    // The quotes alternate between 10.5 and 10.25, and the bars start at 10, so each pass brings a
    // price that differs from the one before. The cache is kept across passes.
    auto updates = merge_live_series(cache, (flip = !flip) ? live_up : live_down, now);
    merged = updates.size();
    benchmark::DoNotOptimize(updates);
  }
  st.counters["series_merged"] = static_cast<double>(merged);
}
BENCHMARK(BM_MergeLiveSeries)->Unit(benchmark::kMicrosecond);

}  // namespace
