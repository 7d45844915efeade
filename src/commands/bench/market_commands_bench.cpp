// get_candles and search_tickers as the page meets them: a cached 8,500-bar daily series
// through the dispatcher (back end only), a cold request against fake services, 50
// identical cold requests at once, and search over a 30,000-instrument catalogue.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <future>
#include <string>

#include <fmt/format.h>

#include "commands/register_all.hpp"
#include "market/china_time.hpp"
#include "market/market_json.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/router/ticker_lists.hpp"
#include "market_data/state_caches.hpp"
#include "state/tests/test_app.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::testing;

std::filesystem::path temp_dir(const char* what) {
  auto dir = std::filesystem::temp_directory_path() / fmt::format("quorvel-bench-{}-{}", getpid(), what);
  std::filesystem::remove_all(dir);
  return dir;
}

std::shared_ptr<Storage> open_store(const std::filesystem::path& dir) {
  return std::shared_ptr<Storage>(std::move(Storage::open(dir / "tamsek.sqlite3").value()));
}

host::Answer call(TestApp& app, const std::string& name, const std::string& args) { return app.call(name, args); }

// A cached series of 8,500 daily bars; with range(0) 1 a live quote is merged into it.
void BM_GetCandlesCached8500(benchmark::State& state) {
  const auto dir = temp_dir("cached");
  TestApp app(open_store(dir));
  register_all_commands(app.dispatcher);
  const std::int64_t today = china_day_start_ms(unix_now_ms());
  insert_candle_series_cache(app.state, "600519.SH", "1d", "forward", daily_bars(today, 8500, 100.0));
  QuoteSnapshot q;
  q.thscode = "600519.SH";
  q.last_price = 190.5;
  q.timestamp = unix_now_ms();
  if (state.range(0) == 1) insert_snapshot_cache(app.state, {q}, {"600519.SH"});
  const std::string args = R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward"})";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto a = call(app, "get_candles", args);
    if (!a.ok) state.SkipWithError(a.body.c_str());
    bytes = a.body.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.SetLabel(state.range(0) == 1 ? "live quote merged" : "no quote");
  std::filesystem::remove_all(dir);
}

// Writing the answer alone (the bulk of the above).
void BM_SerializeCandles8500(benchmark::State& state) {
  const CandlesResponse r{"600519.SH",
                          "1d",
                          "forward",
                          "cache",
                          false,
                          std::nullopt,
                          daily_bars(china_day_start_ms(unix_now_ms()), 8500, 100.0)};
  for (auto _ : state) benchmark::DoNotOptimize(serialize_candles_response(r));
}
BENCHMARK(BM_SerializeCandles8500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCandlesCached8500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static int kColdBars = std::getenv("COLD_BARS") ? std::atoi(std::getenv("COLD_BARS")) : 2500;
// Nothing cached or stored; TickFlow answers 2,500 bars after `delay` ms; the quote
// sources answer 404 at once. Each iteration asks a code nobody asked before.
void cold(benchmark::State& state, int concurrent) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  const auto dir = temp_dir("cold");
  FakeServer server;
  quorvel::testing::Reply bars = quorvel::testing::Reply::json(
      tickflow_klines_body("600519.SH", daily_bars(china_day_start_ms(unix_now_ms()), kColdBars), true));
  bars.delay = delay;
  // A type the fake does not compress: brotli on the fake's side would dwarf the rest.
  bars.content_type = "application/octet-stream";
  server.on_get("/v1/klines", bars);
  TestApp app(open_store(dir));
  point_clients_at(app.state, server.base_url(), std::chrono::seconds(5));
  register_all_commands(app.dispatcher);
  int n = 0;
  for (auto _ : state) {
    const std::string args =
        fmt::format(R"({{"thscode":"{:06}.SH","timeframe":"1d","adjust":"forward"}})", 600000 + (n++ % 99999));
    std::vector<std::future<host::Answer>> answers;
    for (int i = 0; i < concurrent; ++i) {
      auto p = std::make_shared<std::promise<host::Answer>>();
      answers.push_back(p->get_future());
      app.dispatcher.invoke("get_candles", args, [p](host::Answer a) { p->set_value(std::move(a)); });
    }
    for (auto& f : answers)
      if (const auto a = f.get(); !a.ok) state.SkipWithError(a.body.c_str());
  }
  state.counters["fake_delay_ms"] = static_cast<double>(delay.count());
  const auto requests = server.requests();
  state.counters["upstream_klines"] =
      static_cast<double>(
          std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/v1/klines"; })) /
      static_cast<double>(state.iterations());
  std::filesystem::remove_all(dir);
}
void BM_GetCandlesCold(benchmark::State& state) { cold(state, 1); }
void BM_GetCandlesCold50Identical(benchmark::State& state) { cold(state, 50); }
BENCHMARK(BM_GetCandlesCold)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetCandlesCold50Identical)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chart's first request when every service accepts connections but never answers:
// each outside call runs to its client's time-out (the quote: Tencent 7 s, TickFlow's
// end-of-day quotes 25 s; the chain: TickFlow 25 s, Tencent 7 s, Yahoo 8 s), then demo
// bars. One iteration: it takes about as long as those time-outs add up to.
void BM_GetCandlesEverySourceSilent(benchmark::State& state) {
  const auto dir = temp_dir("silent");
  FakeServer server;
  for (const char* path :
       {"/q=sz300750", "/v1/klines/batch", "/v1/klines", "/appstock/app/fqkline/get", "/v8/finance/chart/300750.SZ"})
    server.on_get(path, quorvel::testing::Reply::silence());
  TestApp app(open_store(dir));
  point_clients_at(app.state, server.base_url(), std::chrono::seconds(5));
  // The clients' own time-outs, as start-up builds them.
  app.state.tencent_client = build_tencent_client([&] {
                               TencentSettings t;
                               t.quote_base_url = t.kline_base_url = t.sina_cn_minute_base_url = server.base_url();
                               return t;
                             }())
                                 .value();
  app.state.yahoo_client = build_yahoo_client([&] {
                             YahooSettings y;
                             y.base_url = server.base_url();
                             return y;
                           }())
                               .value();
  app.state.tickflow_client = tickflow_client_for(server.base_url());
  register_all_commands(app.dispatcher);
  std::string source;
  for (auto _ : state) {
    const auto a = call(app, "get_candles", R"({"thscode":"300750.SZ","timeframe":"1d","adjust":"forward"})");
    if (!a.ok) state.SkipWithError(a.body.c_str());
    source = a.body.find(R"("source":"demo")") != std::string::npos ? "demo" : "other";
  }
  state.SetLabel(source);
  server.stop();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GetCandlesEverySourceSilent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 30,000 instruments in the local catalogue; queries answered from it (no network).
void BM_SearchTickers30000(benchmark::State& state) {
  static const char* queries[] = {"600519", "平安", "AAPL", "000"};
  const auto dir = temp_dir("search");
  auto store = open_store(dir);
  std::vector<TickerInfo> rows;
  for (int i = 0; i < 30000; ++i) {
    const std::string ticker = fmt::format("{:06}", i < 15000 ? 600000 + i : i);
    rows.push_back({ticker + (i < 15000 ? ".SH" : ".SZ"), ticker, fmt::format("测试公司{}号", i),
                    i < 15000 ? "SSE" : "SZSE", "a-share", "CNY"});
  }
  rows[519].name = "贵州茅台";
  rows[20001].name = "平安银行";
  (void)store->upsert_instruments("SH", rows);
  FakeServer server;  // Yahoo is asked for Latin queries: it answers 404 at once
  TestApp app(store);
  point_clients_at(app.state, server.base_url(), std::chrono::seconds(5));
  register_all_commands(app.dispatcher);
  const std::string args = fmt::format(R"({{"query":"{}"}})", queries[state.range(0)]);
  for (auto _ : state) {
    const auto a = call(app, "search_tickers", args);
    if (!a.ok) state.SkipWithError(a.body.c_str());
  }
  state.SetLabel(queries[state.range(0)]);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SearchTickers30000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The in-memory ranking of the TickFlow lists over 30,000 entries (the search's second
// source), for comparison with the store's scan.
void BM_FilterTickers30000(benchmark::State& state) {
  std::vector<TickerInfo> rows;
  for (int i = 0; i < 30000; ++i) {
    const std::string ticker = fmt::format("{:06}", 300000 + i);
    rows.push_back({ticker + ".SZ", ticker, fmt::format("测试公司{}号", i), "SZSE", "a-share", "CNY"});
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(filter_tickers_by_query(rows, state.range(0) ? "测试公司123" : "300519", 40));
  state.SetLabel(state.range(0) ? "name" : "code");
}
BENCHMARK(BM_FilterTickers30000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The store's scan alone, for comparison.
void BM_StoreSearch30000(benchmark::State& state) {
  const auto dir = temp_dir("store");
  auto store = open_store(dir);
  std::vector<TickerInfo> rows;
  for (int i = 0; i < 30000; ++i) {
    const std::string ticker = fmt::format("{:06}", 300000 + i);
    rows.push_back({ticker + ".SZ", ticker, fmt::format("测试公司{}号", i), "SZSE", "a-share", "CNY"});
  }
  (void)store->upsert_instruments("SZ", rows);
  for (auto _ : state) benchmark::DoNotOptimize(store->search_instruments("300519", 40));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSearch30000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
