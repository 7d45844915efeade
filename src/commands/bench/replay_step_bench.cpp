// One replay step as the page sends it: the three analytics commands over a cached
// 10,000-bar series cut at a replay position, issued together and awaited together.

#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <string>

#include "commands/register_all.hpp"
#include "state/tests/test_app.hpp"

namespace {

using quorvel::Candle;
using quorvel::CandleList;

// Builds a repeatable series, since the prices come from fixed waves and no random source. Each
// bar opens at the previous close, and the close never drops below 1.0, so the low stays at 0.4 or
// higher. Bar 0 opens at 100 with a drift of 0 + 0.5, giving close 100.5, high 101.2 and low 99.4.
CandleList make_bars(std::size_t n) {
  CandleList bars;
  bars.reserve(n);
  double price = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double drift = std::sin(static_cast<double>(i) * 0.05) * 0.8 + std::cos(i * 0.013) * 0.5;
    const double open = price;
    price = std::max(1.0, price + drift);
    Candle c;
    // The index is widened to 64 bits before multiplying because late bars pass the signed 32-bit
    // range: bar 9,999 lands at 2,363,913,600.
    c.time = 1'500'000'000 + static_cast<std::int64_t>(i) * 86'400;
    c.date_ms = c.time * 1000;
    c.open = open;
    c.close = price;
    c.high = std::max(open, price) + 0.7;
    c.low = std::min(open, price) - 0.6;
    c.volume = 1e6 + std::fmod(i * 7919.0, 5e5);
    c.turnover = c.volume * price;
    bars.push_back(c);
  }
  return bars;
}

constexpr const char* kContext = R"("thscode":"600519.SH","timeframe":"1d","adjust":"forward")";

void BM_ReplayStep10k(benchmark::State& state) {
  quorvel::testing::TestApp t;
  quorvel::register_all_commands(t.dispatcher);
  const auto bars = make_bars(10'000);
  // The key must spell the same three values as kContext, or the commands would not find these
  // bars in the cache.
  t.state.candle_cache.insert({"600519.SH", "1d", "forward"}, bars);
  const std::string cut = R"(,"cutoffIndex":9000)";
  const std::string indicators = std::string("{") + kContext + cut +
                                 R"(,"upColor":"#089981","downColor":"#f23645","requests":[)"
                                 R"({"id":"ma","kind":"MA","pane":"main","params":{}},)"
                                 R"({"id":"boll","kind":"BOLL","pane":"main","params":{}},)"
                                 R"({"id":"vol","kind":"VOL","pane":"sub","params":{}},)"
                                 R"({"id":"macd","kind":"MACD","pane":"sub","params":{}},)"
                                 R"({"id":"rsi","kind":"RSI","pane":"sub","params":{}}]})";
  const std::string analytics = std::string("{") + kContext + cut +
                                R"(,"requests":[)"
                                R"({"id":"vp","kind":"frvp","t1":1700000000,"t2":2300000000,"numBins":120},)"
                                R"({"id":"vw","kind":"anchored_vwap","t1":1600000000,"t2":null,"numBins":null}]})";
  const std::string transform = std::string("{") + kContext + cut + R"(,"style":"heikin_ashi"})";

  std::size_t bytes = 0;
  for (auto _ : state) {
    std::promise<void> p[3];
    std::size_t sizes[3] = {};
    // The callback holds p and sizes by reference, so an iteration must not end before its three
    // answers arrive. A failed answer still fulfils its promise, otherwise the wait below would
    // hang. The size is stored before set_value, which makes it visible to the waiting thread.
    auto done = [&](int k) {
      return [&, k](quorvel::host::Answer a) {
        if (!a.ok) state.SkipWithError(a.body.c_str());
        sizes[k] = a.body.size();
        p[k].set_value();
      };
    };
    t.dispatcher.invoke("compute_indicators", indicators, done(0));
    t.dispatcher.invoke("compute_drawing_analytics", analytics, done(1));
    t.dispatcher.invoke("transform_candles", transform, done(2));
    for (auto& f : p) f.get_future().wait();
    bytes += sizes[0] + sizes[1] + sizes[2];
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Wall time is what counts here, as the measuring thread may sit waiting while the commands work
// elsewhere.
BENCHMARK(BM_ReplayStep10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
