// Reading a 2,520-bar (ten-year) Yahoo daily chart answer.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "providers/wire/wire_json.hpp"
#include "providers/yahoo/yahoo_parsers.hpp"

using namespace quorvel;

namespace {

// The shape of a real answer (meta, timestamps, quote arrays, adjclose) with 2,520 bars.
std::string make_body() {
  // The other six start as copies of the still empty ts, so each is a separate JSON array.
  nlohmann::json ts = nlohmann::json::array(), o = ts, h = ts, l = ts, c = ts, v = ts, adj = ts;
  std::int64_t t = 1'420'209'000;
  double p = 27.8475;
  for (int i = 0; i < 2520; ++i) {
    ts.push_back(t);
    // Five bars lie a day apart and the next follows after three days. No two bars share a date,
    // so the parser's removal of repeated dates keeps the full 2,520.
    t += (i % 5 == 4) ? 3 * 86'400 : 86'400;
    // The remainder minus 99 runs from -99 to 100, so one step moves the price by at most one
    // percent, and the body is the same on each run.
    p *= 1.0 + ((i * 7919) % 200 - 99) / 10'000.0;
    o.push_back(p * 0.998);
    h.push_back(p * 1.012);
    l.push_back(p * 0.987);
    c.push_back(p);
    v.push_back(50'000'000 + (i * 104'729) % 90'000'000);
    adj.push_back(p * 0.93);
  }
  nlohmann::json meta = {{"currency", "USD"},
                         {"symbol", "AAPL"},
                         {"exchangeName", "NMS"},
                         {"regularMarketTime", 1'637'355'602},
                         {"gmtoffset", -18'000},
                         {"regularMarketPrice", 160.55},
                         {"chartPreviousClose", 27.8475}};
  nlohmann::json result = {{"meta", meta},
                           {"timestamp", ts},
                           {"indicators",
                            {{"quote", {{{"open", o}, {"high", h}, {"low", l}, {"close", c}, {"volume", v}}}},
                             {"adjclose", {{{"adjclose", adj}}}}}}};
  return nlohmann::json{{"chart", {{"result", {result}}, {"error", nullptr}}}}.dump();
}

// The body is built before the loop, so the timing covers decoding and parsing but not make_body.
// Asking for "forward" makes the parser do the adjclose scaling too.
void BM_YahooDailyDecodeAndParse2520(benchmark::State& state) {
  const std::string body = make_body();
  for (auto _ : state) {
    auto answer = wire::parse_json(body);
    auto bars = parse_yahoo_daily_candles(*answer, "forward");
    benchmark::DoNotOptimize(bars);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_YahooDailyDecodeAndParse2520)->Unit(benchmark::kMicrosecond);

// Here the JSON is decoded before the loop; the gap to the other benchmark is roughly the cost of
// decoding.
void BM_YahooDailyParseOnly2520(benchmark::State& state) {
  const auto answer = nlohmann::json::parse(make_body());
  for (auto _ : state) {
    auto bars = parse_yahoo_daily_candles(answer, "forward");
    benchmark::DoNotOptimize(bars);
  }
}
BENCHMARK(BM_YahooDailyParseOnly2520)->Unit(benchmark::kMicrosecond);

}  // namespace
