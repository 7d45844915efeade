// Reading a 1,000-row Binance kline answer (the largest one request brings).
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "providers/crypto/crypto_parsers.hpp"
#include "providers/wire/wire_json.hpp"

using namespace quorvel;

namespace {

// Rows in the documented layout: open time, five texts, close time, quote volume, count,
// two taker volumes and "0".
std::string make_body() {
  std::string body = "[";
  std::int64_t t = 1'700'000'000'000;
  double p = 37'123.45;
  char row[320];
  for (int i = 0; i < 1000; ++i) {
    p *= 1.0 + ((i * 7919) % 200 - 99) / 100'000.0;
    std::snprintf(row, sizeof row,
                  "%s[%lld,\"%.8f\",\"%.8f\",\"%.8f\",\"%.8f\",\"%.8f\",%lld,\"%.8f\",%d,\"%.8f\",\"%.8f\",\"0\"]",
                  i ? "," : "", static_cast<long long>(t), p * 0.999, p * 1.004, p * 0.995, p, 1234.5678 + i,
                  static_cast<long long>(t + 59'999), p * (1234.5678 + i), 5000 + i, 600.25 + i, p * (600.25 + i));
    body += row;
    t += 60'000;
  }
  return body + "]";
}

void BM_BinanceKlines1000(benchmark::State& state) {
  const std::string body = make_body();
  for (auto _ : state) {
    auto bars = parse_binance_klines(body);
    benchmark::DoNotOptimize(bars);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BinanceKlines1000)->Unit(benchmark::kMicrosecond);

}  // namespace
