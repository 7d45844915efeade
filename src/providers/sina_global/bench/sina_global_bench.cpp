// Parsing the 18-line Sina quote answer (every built-in instrument in one request).
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "providers/http/body_decoding.hpp"
#include "providers/sina_global/sina_global_parsers.hpp"

using namespace quorvel;

namespace {

void BM_ParseSina18(benchmark::State& state) {
  std::ifstream in(std::string(QUORVEL_FIXTURE_DIR) + "/hq_18_instruments.gbk.txt", std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), {});
  const std::string text = http::decode_to_utf8(body, "utf-8");
  SinaQuoteSymbolMap map;
  for (const auto& row : GLOBAL_INSTRUMENTS) map.add(row);
  for (auto _ : state) {
    auto quotes = parse_sina_hq_quotes(text, map, 0);
    benchmark::DoNotOptimize(quotes);
  }
}
BENCHMARK(BM_ParseSina18)->Unit(benchmark::kMicrosecond);

}  // namespace
