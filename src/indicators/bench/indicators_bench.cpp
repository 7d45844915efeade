// Throughput of every kind (series included) at 1k, 10k and 100k bars, of the standard
// kernels alone, and of one call with all 54 kinds and its JSON answer.

#include <benchmark/benchmark.h>

#include <string>

#include "indicators/averages.hpp"
#include "indicators/bands_channels.hpp"
#include "indicators/bench/synthetic_bars.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/ma_overlays.hpp"
#include "indicators/series.hpp"
#include "indicators/window_stats.hpp"
#include "indicators/histogram_oscillators.hpp"
#include "indicators/indicator_answer.hpp"
#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/line_oscillators.hpp"
#include "indicators/ranges.hpp"
#include "indicators/scratch_arena.hpp"
#include "indicators/volume_trend.hpp"

using namespace quorvel;
using namespace quorvel::indicators;

namespace {

const CandleList& bars(std::size_t n) {
  static const CandleList all = bench::synthetic_bars(100'000);
  static const CandleList k1(all.begin(), all.begin() + 1'000), k10(all.begin(), all.begin() + 10'000);
  return n == 1'000 ? k1 : n == 10'000 ? k10 : all;
}

// The page's usual parameters for the kinds without defaults.
IndicatorParams usual_params(std::string_view kind) {
  if (kind == "MA") return {{"p1", 5}, {"p2", 10}, {"p3", 20}, {"p4", 60}};
  if (kind == "EMA") return {{"p1", 12}, {"p2", 26}};
  return {};
}

void per_bar(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// As in a command call: each request's arrays and points come from scratch memory that
// the next request reuses (the first touch of that memory is the call's, measured by
// the all54 benchmarks).
template <class F>
void per_request(benchmark::State& state, std::size_t n, F f) {
  ScratchArena scratch;
  for (auto _ : state) {
    {
      const ScopedScratch use(scratch);
      benchmark::DoNotOptimize(f());
    }
    scratch.reset();
  }
  per_bar(state, n);
}

void kind(benchmark::State& state, std::string_view name) {
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const PriceColumns cols(b);
  const IndicatorRequest r{"id", std::string(name), "main", usual_params(name)};
  per_request(state, b.size(), [&] { return compute_indicator(b, cols, r, "#089981", "#f23645"); });
}

template <class F>
void kernel(benchmark::State& state, F f) {
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const PriceColumns cols(b);
  per_request(state, b.size(), [&] { return f(cols); });
}

// One request per kind, as the page would send them.
std::vector<IndicatorRequest> all_kinds() {
  std::vector<IndicatorRequest> requests;
  for (const auto& k : indicator_kinds())
    requests.push_back({"ind_" + std::string(k.name), std::string(k.name), "main", usual_params(k.name)});
  return requests;
}

void all_kinds_with_json(benchmark::State& state) {
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = indicator_answer_json(b, requests, "#089981", "#f23645");
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  per_bar(state, b.size());
  state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

void all_kinds_series_only(benchmark::State& state) {
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  for (auto _ : state) benchmark::DoNotOptimize(run_indicator_requests(b, requests, "#089981", "#f23645"));
  per_bar(state, b.size());
}

void json_only(benchmark::State& state) {
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  const auto results = run_indicator_requests(b, requests, "#089981", "#f23645");
  std::size_t points = 0;
  for (const auto& r : results)
    for (const auto& s : r.series) points += s.data.size();
  for (auto _ : state) benchmark::DoNotOptimize(write_indicator_results(results, b));
  per_bar(state, b.size());
  state.counters["points"] = static_cast<double>(points);
}

const int registered = [] {
  for (const auto& k : indicator_kinds())
    benchmark::RegisterBenchmark(("kind/" + std::string(k.name)).c_str(), kind, k.name)
        ->Arg(1'000)->Arg(10'000)->Arg(100'000);
  const struct {
    const char* name;
    Values (*f)(const PriceColumns&);
  } kernels[] = {
      {"SMA20", [](const PriceColumns& c) { return sma(c.closes, 20); }},
      {"EMA20", [](const PriceColumns& c) { return ema(c.closes, 20); }},
      {"WMA20", [](const PriceColumns& c) { return wma(c.closes, 20); }},
      {"BOLL20", [](const PriceColumns& c) { return bollinger_bands(c.closes, 20, 2).upper; }},
      {"RSI14", [](const PriceColumns& c) { return rsi_wilder(c.closes, 14); }},
      {"STOCH14", [](const PriceColumns& c) { return stoch_lines(c, 14, 3, 3).second; }},
      {"WILLR14", [](const PriceColumns& c) { return willr_values(c, 14); }},
      {"CCI20", [](const PriceColumns& c) { return cci_values(c, 20); }},
      {"MOM10", [](const PriceColumns& c) { return mom_values(c.closes, 10); }},
      {"ROC12", [](const PriceColumns& c) { return roc_values(c.closes, 12); }},
      {"ATR14", [](const PriceColumns& c) { return atr_rma(c, 14); }},
      {"ADX14", [](const PriceColumns& c) { return adx_lines(c, 14).adx; }},
      {"AROON14", [](const PriceColumns& c) { return aroon_lines(c, 14).up; }},
      {"OBV", [](const PriceColumns& c) { return obv_values(c); }},
      {"AD", [](const PriceColumns& c) { return ad_values(c); }},
      {"MFI14", [](const PriceColumns& c) { return mfi_values(c, 14); }},
      {"MACD", [](const PriceColumns& c) { return macd_lines(c.closes, 12, 26, 9).hist; }},
      {"SMMA14", [](const PriceColumns& c) { return smma(c.closes, 14); }},
      {"TRUE_RANGE", [](const PriceColumns& c) { return true_range(c); }},
      {"DEMA20", [](const PriceColumns& c) { const Values e = ema(c.closes, 20); return dema_combine(e, ema(e, 20)); }},
      {"TEMA20", [](const PriceColumns& c) {
         const Values e1 = ema(c.closes, 20), e2 = ema(e1, 20);
         return tema_combine(e1, e2, ema(e2, 20));
       }},
      {"KAMA10", [](const PriceColumns& c) { return kama_values(c.closes, 10, 2, 30); }},
      {"STDDEV20", [](const PriceColumns& c) { return rolling_stdev(c.closes, 20); }},
      {"LINREG25", [](const PriceColumns& c) { return linreg_values(c.closes, 25); }},
      {"UO", [](const PriceColumns& c) { return uo_values(c, 7, 14, 28); }},
      {"TRIX15", [](const PriceColumns& c) { return trix_values(c.closes, 15); }},
      {"PPO", [](const PriceColumns& c) { return ppo_lines(c.closes, 12, 26, 9).hist; }},
      {"CMF20", [](const PriceColumns& c) { return cmf_values(c, 20); }},
      {"CHOP14", [](const PriceColumns& c) { return chop_values(c, 14); }},
      {"STOCHRSI", [](const PriceColumns& c) { return stoch_rsi_lines(c.closes, 14, 14, 3, 3).second; }},
  };
  for (const auto& k : kernels)
    benchmark::RegisterBenchmark((std::string("kernel/") + k.name).c_str(),
                                 [f = k.f](benchmark::State& s) { kernel(s, f); })
        ->Arg(1'000)->Arg(10'000)->Arg(100'000);
  // Points of one line, every bar with a value.
  benchmark::RegisterBenchmark("points", [](benchmark::State& state) {
    const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
    const PriceColumns cols(b);
    per_request(state, b.size(), [&] { return series_points(cols.times, cols.closes); });
  })->Arg(1'000)->Arg(10'000)->Arg(100'000);
  benchmark::RegisterBenchmark("all54/series_and_json", all_kinds_with_json)->Arg(10'000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("all54/series_only", all_kinds_series_only)->Arg(10'000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("all54/json_only", json_only)->Arg(10'000)->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
