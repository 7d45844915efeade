// Serialising a long candle answer, and the candle transforms on chart-sized series.

#include <cmath>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "market/candle_aggregation.hpp"
#include "market/candle_resample.hpp"
#include "market/market_json.hpp"

using namespace quorvel;

namespace {

// Daily bars from 1990 on with cent prices, as the stores hold them.
CandleList daily_bars(std::size_t n) {
  CandleList out;
  out.reserve(n);
  double price = 12.34;
  std::int64_t t = 660009600 - 28800;
  for (std::size_t i = 0; i < n; ++i) {
    const double drift = std::sin(static_cast<double>(i) / 37.0) * 0.02;
    const double open = std::round(price * 100) / 100;
    const double close = std::round(price * (1 + drift) * 100) / 100;
    out.push_back({t, t * 1000, open, std::round(std::max(open, close) * 101) / 100,
                   std::round(std::min(open, close) * 99) / 100, close,
                   std::round(1e6 + 5e5 * std::cos(static_cast<double>(i))),
                   std::round(1e8 * (1.5 + std::sin(static_cast<double>(i) / 3)))});
    price = close > 1 ? close : 1.5;
    t += (i % 5 == 4) ? 3 * 86400 : 86400;
  }
  return out;
}

CandleList minute_bars(std::size_t n) {
  CandleList out = daily_bars(n);
  const std::int64_t start = 1717378200;  // 09:30 China time
  for (std::size_t i = 0; i < n; ++i) {
    out[i].time = start + static_cast<std::int64_t>(i) * 60;
    out[i].date_ms = out[i].time * 1000;
  }
  return out;
}

CandlesResponse response(std::size_t n) {
  return {"600519.SH", "1d", "forward", "tickflow", true, std::nullopt, daily_bars(n)};
}

nlohmann::json to_nlohmann(const CandlesResponse& r) {
  nlohmann::json candles = nlohmann::json::array();
  for (const auto& c : r.candles)
    candles.push_back({{"time", c.time},
                       {"date_ms", c.date_ms},
                       {"open", c.open},
                       {"high", c.high},
                       {"low", c.low},
                       {"close", c.close},
                       {"volume", c.volume},
                       {"turnover", c.turnover}});
  return {{"thscode", r.thscode},         {"timeframe", r.timeframe},     {"adjust", r.adjust},
          {"source", r.source},           {"live_merged", r.live_merged}, {"note", nullptr},
          {"candles", std::move(candles)}};
}

void BM_SerializeCandlesResponse(benchmark::State& state) {
  const CandlesResponse r = response(8500);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = serialize_candles_response(r);
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeCandlesResponse);

void BM_NlohmannDumpCandlesResponse(benchmark::State& state) {
  const nlohmann::json j = to_nlohmann(response(8500));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = j.dump();
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NlohmannDumpCandlesResponse);

void BM_NlohmannBuildAndDumpCandlesResponse(benchmark::State& state) {
  const CandlesResponse r = response(8500);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = to_nlohmann(r).dump();
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NlohmannBuildAndDumpCandlesResponse);

void BM_AggregateDaily(benchmark::State& state, const char* timeframe) {
  const CandleList bars = daily_bars(8500);
  for (auto _ : state) benchmark::DoNotOptimize(aggregate_daily_candles(bars, timeframe));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}
BENCHMARK_CAPTURE(BM_AggregateDaily, 1w, "1w");
BENCHMARK_CAPTURE(BM_AggregateDaily, 1M, "1M");
BENCHMARK_CAPTURE(BM_AggregateDaily, 12M, "12M");

void BM_ResampleMinutes(benchmark::State& state) {
  const CandleList bars = minute_bars(2000);
  const std::int64_t bucket = state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(resample_candles(bars, bucket));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}
BENCHMARK(BM_ResampleMinutes)->Arg(120)->Arg(2700)->Arg(14400);

}  // namespace
