// Store operations at the sizes the terminal meets: a long daily series, a full
// exchange catalogue, a chart full of drawings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "storage/storage_impl.hpp"

using namespace quorvel;

namespace {

// A store in a directory of its own, emptied before use and removed afterwards. The directory name
// varies only by process id, so two of these alive at once in one process would share it, and the
// second would delete the files of the first.
class TempDb {
public:
  TempDb() {
    dir_ = std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    auto s = Storage::open(dir_ / "tamsek.sqlite3");
    if (!s) throw std::runtime_error(s.error());
    store = std::move(*s);
  }
  ~TempDb() {
    // The store goes first, so that the database is closed before its files are removed.
    store.reset();
    std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<Storage> store;

private:
  std::filesystem::path dir_;
};

// One bar a day from the epoch, its time given in seconds and in milliseconds. Prices repeat every
// 97 bars: bar 98 has i % 97 = 1, so p is 101 and the values after it are 102, 100 and 101.5.
CandleList series(std::size_t n) {
  CandleList out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto day = static_cast<std::int64_t>(i);
    const double p = 100 + static_cast<double>(i % 97);
    out[i] = Candle{day * 86400, day * 86'400'000, p, p + 1, p - 1, p + 0.5, 1e6, 1e8};
  }
  return out;
}

// Each iteration uses a new code, so its bars meet no earlier rows of the same series. The store
// grows by 10,000 bars each time, so later iterations write into a larger one.
void BM_UpsertCandles10kNewSeries(benchmark::State& state) {
  TempDb db;
  const auto bars = series(10'000);
  int code = 0;
  for (auto _ : state) {
    auto r = db.store->upsert_candles(std::to_string(code++) + ".SZ", "forward", "tickflow", bars);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_UpsertCandles10kNewSeries)->Unit(benchmark::kMillisecond);

// The series is stored once before the timed loop, so even the first timed upsert meets existing
// bars, with the same values.
void BM_UpsertCandles10kOverwrite(benchmark::State& state) {
  TempDb db;
  const auto bars = series(10'000);
  (void)db.store->upsert_candles("600519.SH", "forward", "tickflow", bars);
  for (auto _ : state) {
    auto r = db.store->upsert_candles("600519.SH", "forward", "tickflow", bars);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_UpsertCandles10kOverwrite)->Unit(benchmark::kMillisecond);

// 30,000 instruments: A-share codes with Chinese names, every tenth a US ticker.
std::vector<TickerInfo> catalogue30k() {
  std::vector<TickerInfo> rows;
  rows.reserve(30'000);
  for (int i = 0; i < 30'000; ++i) {
    // Every i ending in 9 comes here, which makes 3,000 US rows and leaves 27,000 A-share rows.
    if (i % 10 == 9) {
      std::string ticker;
      // The letters are the base-26 digits of i / 10, lowest first, padded with A. For i = 299, n
      // is 29 and the length is 4: 29 % 26 = 3 gives D, then 1 gives B, then two zeros give DBAA.
      for (int n = i / 10; ticker.size() < 1 + static_cast<std::size_t>(i % 4); n /= 26)
        ticker += static_cast<char>('A' + n % 26);
      // The loop gives AA for i = 9; this replaces it with a ticker that two of the queries spell
      // out, in different case.
      if (i == 9) ticker = "AAPL";
      rows.push_back(
          TickerInfo{ticker + ".US", ticker, "US Company " + std::to_string(i) + " Inc.", "NASDAQ", "us-stock", "USD"});
      continue;
    }
    char code[16];
    // i * 23 reaches at most 689,977, so the modulo never wraps and the codes stay distinct, 23
    // apart: i = 2 gives 000046, listed under .SH because i is even.
    std::snprintf(code, sizeof code, "%06d", i * 23 % 1'000'000);
    rows.push_back(TickerInfo{std::string(code) + (i % 2 ? ".SZ" : ".SH"), code, "股票名称" + std::to_string(i),
                              i % 2 ? "SZSE" : "SSE", "a-share", "CNY"});
  }
  return rows;
}

// One of each kind of query: codes, Chinese names, US tickers, one and two characters.
const char* const kSearchQueries[] = {"600", "股票名称123", "000001.sz", "xyz",  "6", "60",
                                      "股",  "股票",        "AAPL",      "aApL", "A", "名称2999"};

void BM_SearchInstruments30k(benchmark::State& state) {
  TempDb db;
  (void)db.store->upsert_instruments("SZ", catalogue30k());
  const char* query = kSearchQueries[state.range(0)];
  state.SetLabel(query);
  for (auto _ : state) {
    auto r = db.store->search_instruments(query, 40);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
// DenseRange includes both ends, hence the minus one: twelve queries take the arguments 0 to 11.
BENCHMARK(BM_SearchInstruments30k)->DenseRange(0, std::size(kSearchQueries) - 1)->Unit(benchmark::kMicrosecond);

// The same queries through the ranked LIKE scan of the table, for comparison.
void BM_ScanInstruments30k(benchmark::State& state) {
  TempDb db;
  (void)db.store->upsert_instruments("SZ", catalogue30k());
  const std::string q = kSearchQueries[state.range(0)];
  // The scan takes the query both as typed and in this form; converting it here keeps that cost
  // out of the timed loop.
  const std::string Q = unicode_upper(q);
  state.SetLabel(q);
  for (auto _ : state) {
    auto r = StorageAccess::impl(*db.store).locked([&](sqlite3* c) { return scan_catalogue(c, q, Q, 40); });
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ScanInstruments30k)->DenseRange(0, std::size(kSearchQueries) - 1)->Unit(benchmark::kMicrosecond);

// The first search after a catalogue write: a few rows (one online search's hits) are
// taken into the copy, a whole list has the table read again.
void BM_SearchInstruments30kAfterWrite(benchmark::State& state) {
  TempDb db;
  (void)db.store->upsert_instruments("SZ", catalogue30k());
  std::vector<TickerInfo> rows;
  for (int i = 0; i < state.range(0); ++i)
    rows.push_back(TickerInfo{"NEW" + std::to_string(i) + ".US", "NEW" + std::to_string(i), "New Inc.", "NYSE",
                              "us-stock", "USD"});
  state.SetLabel(std::to_string(rows.size()) + " rows written");
  for (auto _ : state) {
    // The write runs with the timer paused, so only what it leaves for the next search to do is
    // counted. The same rows go in each time, so they are new to the catalogue only in the first
    // iteration.
    state.PauseTiming();
    (void)db.store->upsert_instruments("ONLINE", rows);
    state.ResumeTiming();
    auto r = db.store->search_instruments("600", 40);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SearchInstruments30kAfterWrite)->Arg(25)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The drawings and their JSON are built before the timed loop. Each iteration passes the same 500,
// so from the second one on the call replaces a full set with an equal one.
void BM_ReplaceDrawings500(benchmark::State& state) {
  TempDb db;
  std::vector<DrawingRecord> drawings;
  for (int i = 0; i < 500; ++i)
    drawings.push_back(DrawingRecord{
        "drw_" + std::to_string(i), "600519.SH", "default", "trend_line",
        JsonValue::parse(R"([{"time":1700000000,"price":1800.5},{"time":1700086400,"price":1850.25}])"),
        JsonValue::parse(R"({"color":"#2962ff","lineWidth":2,"lineStyle":0,"extendRight":false})"), false, true, i, i});
  for (auto _ : state) {
    auto r = db.store->replace_drawings("600519.SH", drawings);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ReplaceDrawings500)->Unit(benchmark::kMillisecond);

}  // namespace
