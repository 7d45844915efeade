// Reading TickFlow answers: a 2,500-bar kline answer into candles, a 12,000-row
// instrument list into rows.
#include <benchmark/benchmark.h>

#include "providers/tickflow/kline_zip.hpp"
#include "providers/tickflow/tests/wire_samples.hpp"
#include "providers/tickflow/tickflow_records.hpp"

using namespace quorvel;

static void BM_KlineAnswer2500Bars(benchmark::State& state) {
  // Built once before the timed loop, so making the sample does not count.
  const std::string body = testing::kline_body(2500);
  for (auto _ : state) {
    auto answer = parse_single_kline_response(body);
    auto candles = zip_kline_columns("600519.SH", *answer->data);
    // Uses the result, so the optimiser cannot drop the work being measured.
    benchmark::DoNotOptimize(candles.data());
  }
  // Total bytes read over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_kB"] = static_cast<double>(body.size()) / 1000;
}
BENCHMARK(BM_KlineAnswer2500Bars)->Unit(benchmark::kMicrosecond);

static void BM_InstrumentList12000Rows(benchmark::State& state) {
  // The sample is made outside the loop here too; each iteration parses the same text into fresh
  // rows.
  const std::string body = testing::instrument_list_body("US", 12000);
  for (auto _ : state) {
    auto answer = parse_exchange_instruments_response(body);
    // Dereferenced without a check, so the sample has to parse.
    benchmark::DoNotOptimize(answer->data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_kB"] = static_cast<double>(body.size()) / 1000;
}
BENCHMARK(BM_InstrumentList12000Rows)->Unit(benchmark::kMillisecond);
