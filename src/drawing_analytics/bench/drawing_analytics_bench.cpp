// Drawing analytics over chart-sized series: both cases should stay well under 20 ms.

#include <benchmark/benchmark.h>

#include <cmath>

#include "drawing_analytics/drawing_analytics.hpp"
#include "drawing_analytics/drawing_analytics_json.hpp"

using namespace quorvel;

namespace {

// A wandering daily series with realistic ranges and volumes.
CandleList make_bars(std::size_t n) {
  CandleList out;
  out.reserve(n);
  double price = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(i);
    const double open = price;
    // Each bar opens at the previous close and moves by at most 2 percent, so the series has no
    // gaps; high and low are then stretched outward from the open and close, which keeps them
    // outside both.
    const double close = open * (1 + 0.02 * std::sin(d * 0.37) * std::cos(d * 0.011));
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(std::sin(d * 1.3)));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(std::cos(d * 0.7)));
    // Stays between 0.5 and 2.5 million, so the weight of 1 for bars without volume never comes
    // into play.
    const double volume = 1e6 * (1.5 + std::sin(d * 0.05));
    const auto t = static_cast<std::int64_t>(1'500'000'000 + i * 86'400);
    out.push_back({t, t * 1000, open, high, low, close, volume, volume * close});
    price = close;
  }
  return out;
}

// The command's answer text, as written after the job.
void write_answer(const std::vector<DrawingAnalyticsResult>& out) {
  json::JsonWriter w(128);
  write_drawing_analytics_results(w, out);
  benchmark::DoNotOptimize(w.str().data());
}

void BM_TenProfilesOf120RowsOver10kBars(benchmark::State& state) {
  const auto bars = make_bars(10'000);
  std::vector<DrawingAnalyticsRequest> reqs;
  // Anchors lie 100 bars apart, from bar 0 to bar 900, so even the shortest profile covers 9,100
  // of the 10,000 bars.
  for (int i = 0; i < 10; ++i) {
    const auto& first = bars[static_cast<std::size_t>(i) * 100];
    // Odd requests leave out the end and even ones name the last bar's time; both run to the end
    // of the series, so the two kinds do comparable work.
    reqs.push_back({"vp" + std::to_string(i), i % 2 ? "anchored_vp" : "frvp", first.time,
                    i % 2 ? std::nullopt : std::optional(bars.back().time), 120});
  }
  const bool with_json = state.range(0) != 0;
  for (auto _ : state) {
    auto out = run_drawing_analytics(bars, reqs);
    if (with_json) write_answer(out);
    benchmark::DoNotOptimize(out.data());
  }
}
// Argument 0 times the statistics alone, 1 adds writing the JSON text.
BENCHMARK(BM_TenProfilesOf120RowsOver10kBars)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnchoredVwapOver100kBars(benchmark::State& state) {
  // Built before the timed loop, so making the bars is not measured.
  const auto bars = make_bars(100'000);
  const std::vector<DrawingAnalyticsRequest> reqs = {
      {"vwap", "anchored_vwap", bars.front().time, std::nullopt, std::nullopt}};
  const bool with_json = state.range(0) != 0;
  for (auto _ : state) {
    auto out = run_drawing_analytics(bars, reqs);
    if (with_json) write_answer(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AnchoredVwapOver100kBars)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
