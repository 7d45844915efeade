// The five indicators of a switch (MA, BOLL, MACD, RSI, KDJ) on 1,000 to 100,000 bars,
// computed and written as the JSON answer and as the answer in columns; and all 54 kinds
// on 10,000 bars both ways, with each build of the kernels this processor runs (isa: 0
// baseline, 1 AVX2, 2 AVX-512).
//   build/src/commands/indicator_columns_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "commands/indicator_columns.hpp"
#include "indicators/indicator_answer.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/simd.hpp"

namespace {

using quorvel::Candle;
using quorvel::CandleList;
namespace ind = quorvel::indicators;

// The bars follow from the index alone, without random numbers, so every benchmark and every run
// measures the same data. Each bar opens at the close of the one before.
CandleList make_bars(std::size_t n) {
  CandleList bars;
  bars.reserve(n);
  double price = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double open = price;
    // Two waves of different length move the price up and down. The floor of 1.0 keeps it
    // positive, and with it the low, which is 0.6 under the smaller of open and close and so at
    // least 0.4.
    price = std::max(1.0, price + std::sin(static_cast<double>(i) * 0.05) * 0.8 + std::cos(i * 0.013) * 0.5);
    // Bars lie one day (86,400 s) apart; the candle takes the time in seconds and again in
    // milliseconds.
    const std::int64_t t = 1'500'000'000 + static_cast<std::int64_t>(i) * 86'400;
    // The remainder makes the seventh field vary between 1,000,000 and just under 1,500,000: for i
    // = 100, 791,900 leaves 291,900, which gives 1,291,900.
    bars.push_back(Candle{t, t * 1000, open, std::max(open, price) + 0.7, std::min(open, price) - 0.6, price,
                          1e6 + std::fmod(i * 7919.0, 5e5), 1e8});
  }
  return bars;
}

const std::vector<ind::IndicatorRequest> kRequests = {
    {"ma", "MA", "main", {{"p1", 5}, {"p2", 10}, {"p3", 20}, {"p4", 60}}},
    {"boll", "BOLL", "main", {}},
    {"macd", "MACD", "sub", {}},
    {"rsi", "RSI", "sub", {}},
    {"kdj", "KDJ", "sub", {}},
};

// Times `write` on as many bars as the benchmark's first argument says. The bars are made before
// the loop and so are not timed; freeing each answer is, since it dies at the end of its
// iteration. The size reported is that of the last answer.
template <class Write>
void run(benchmark::State& state, Write write) {
  const CandleList bars = make_bars(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = write(bars);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// Calls the indicator library's own writer directly, as the base to compare the command's JSON and
// column forms with.
void BM_FiveIndicatorsJson(benchmark::State& state) {
  run(state, [](const CandleList& b) { return ind::indicator_answer_json(b, kRequests, "#089981", "#f23645"); });
}
// What the command runs for the JSON form: the same writer, the threads' kept scratch.
void BM_FiveIndicatorsCommandJson(benchmark::State& state) {
  run(state,
      [](const CandleList& b) { return quorvel::indicator_answer_kept_json(b, kRequests, "#089981", "#f23645"); });
}
void BM_FiveIndicatorsColumns(benchmark::State& state) {
  run(state, [](const CandleList& b) { return quorvel::indicator_answer_columns(b, kRequests, "#089981", "#f23645"); });
}

// One request per kind, as the page would send them.
std::vector<ind::IndicatorRequest> all_kinds() {
  std::vector<ind::IndicatorRequest> requests;
  for (const auto& k : ind::indicator_kinds()) {
    ind::IndicatorParams params;
    // Only MA and EMA get explicit periods; every other kind is sent with empty parameters. The
    // ids come from the kind names, as in "ind_MA", so they differ as long as the names do.
    if (k.name == "MA") params = {{"p1", 5}, {"p2", 10}, {"p3", 20}, {"p4", 60}};
    if (k.name == "EMA") params = {{"p1", 12}, {"p2", 26}};
    requests.push_back({"ind_" + std::string(k.name), std::string(k.name), "main", params});
  }
  return requests;
}

// Takes two arguments: the number of bars, which `run` reads, and the kernel build to use.
template <class Write>
void all_kinds_with(benchmark::State& state, Write write) {
  const auto isa = static_cast<ind::simd::Isa>(state.range(1));
  // The builds are compared by number, so one above the best this processor runs is reported as
  // skipped. The return matters: after SkipWithError the timing loop must not be relied on to stop
  // the work before it.
  if (static_cast<int>(isa) > static_cast<int>(ind::simd::best_isa())) {
    state.SkipWithError("not on this processor");
    return;
  }
  // Has to be a named object: a temporary would be destroyed at the end of this line, before `run`
  // starts its first iteration.
  const ind::simd::ScopedIsa use(isa);
  // Built once outside the timed loop, so the figures hold the computing and writing of the answer
  // but not the making of the requests.
  const auto requests = all_kinds();
  run(state, [&](const CandleList& b) { return write(b, requests); });
}

void BM_All54Json(benchmark::State& state) {
  all_kinds_with(state, [](const CandleList& b, const std::vector<ind::IndicatorRequest>& r) {
    return quorvel::indicator_answer_kept_json(b, r, "#089981", "#f23645");
  });
}
void BM_All54Columns(benchmark::State& state) {
  all_kinds_with(state, [](const CandleList& b, const std::vector<ind::IndicatorRequest>& r) {
    return quorvel::indicator_answer_columns(b, r, "#089981", "#f23645");
  });
}

// The product of the two lists gives three runs, (10000, 0), (10000, 1) and (10000, 2). Their
// order must match range(0) and range(1) above.
BENCHMARK(BM_All54Json)->ArgsProduct({{10'000}, {0, 1, 2}})->ArgNames({"bars", "isa"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_All54Columns)
    ->ArgsProduct({{10'000}, {0, 1, 2}})
    ->ArgNames({"bars", "isa"})
    ->Unit(benchmark::kMillisecond);
// The three forms get the same bar counts, each ten times the last, so they can be compared size
// by size and their growth seen.
BENCHMARK(BM_FiveIndicatorsJson)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveIndicatorsCommandJson)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveIndicatorsColumns)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
