// Parsing a 60-code Tencent quote answer (the largest chunk one request brings).
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "providers/http/body_decoding.hpp"
#include "providers/tencent/tencent_parsers.hpp"

using namespace quorvel;

namespace {

// The real 600519 line of the fixture, repeated under 60 symbols, as GBK bytes.
struct Answer {
  // Kept undecoded, so that each benchmark chooses whether decoding falls inside its timed loop.
  std::string gbk;
  TencentSymbolTable table;
};

Answer make_answer() {
  // If the fixture can't be opened, `line` stays empty, its '=' isn't found, and the substr call
  // in the loop throws std::out_of_range.
  std::ifstream in(std::string(QUORVEL_FIXTURE_DIR) + "/quotes_sh_sz_hk.gbk.txt", std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), {});
  const std::string line = body.substr(0, body.find('\n') + 1);  // v_sh600519="...";
  Answer a;
  for (int i = 0; i < 60; ++i) {
    const std::string symbol = "sh" + std::to_string(600000 + i);
    a.gbk += "v_" + symbol + line.substr(line.find('='));
    a.table.add(symbol, std::to_string(600000 + i) + ".SH");
  }
  return a;
}

// The text is decoded once before the loop, which leaves decoding out of the timing. The fixed
// `now_ms` of 0 also avoids a clock reading per call.
void BM_ParseTencent60(benchmark::State& state) {
  const Answer a = make_answer();
  const std::string text = http::decode_to_utf8(a.gbk, "gbk");
  for (auto _ : state) {
    auto quotes = parse_tencent_quotes(text, a.table, 0);
    benchmark::DoNotOptimize(quotes);
  }
  // Counts the bytes of the decoded UTF-8 text, not those of the GBK answer.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTencent60)->Unit(benchmark::kMicrosecond);

// Decodes in each iteration, so its time less that of the benchmark above approximates the cost of
// decoding.
void BM_DecodeGbkAndParseTencent60(benchmark::State& state) {
  const Answer a = make_answer();
  for (auto _ : state) {
    auto quotes = parse_tencent_quotes(http::decode_to_utf8(a.gbk, "gbk"), a.table, 0);
    benchmark::DoNotOptimize(quotes);
  }
}
BENCHMARK(BM_DecodeGbkAndParseTencent60)->Unit(benchmark::kMicrosecond);

}  // namespace
