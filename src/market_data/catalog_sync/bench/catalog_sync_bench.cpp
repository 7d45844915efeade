// Storing an exchange list, and a whole start-up synchronisation of five lists from fake
// servers: wall time and the peak of live heap memory during the run (the fake server's
// own copies of the bodies included).
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "market_data/catalog_sync/catalog_sync.hpp"
#include "market_data/catalog_sync/instrument_conversion.hpp"
#include "providers/tickflow/tests/wire_samples.hpp"
#include "providers/tickflow/tickflow_records.hpp"
#include "testing/fake_server.hpp"

namespace {

// Bytes of live heap as counted by the operators below; memory taken directly with malloc is not
// included. Atomic because allocations may come from several threads.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

// Counts the usable block size rather than the requested one, so that operator delete can subtract
// the same amount from the pointer alone.
void note_alloc(void* p) {
  if (p == nullptr) return;
  const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  auto peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this thread has raised the maximum or
  // another has already raised it to at least now.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

// Replaces the global operator for the whole program; the default new[] forwards here, so arrays
// are counted too. Zero bytes become one because malloc(0) may return null, which would look like
// a failure.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  // The size must be read before free, after which the pointer may no longer be used.
  if (p) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace quorvel;

namespace {

// Both benchmarks declare this before the store, so the store is destroyed first and its directory
// is removed afterwards. The constructor also clears what an earlier process with the same id left
// behind.
struct TempDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quorvel-catalog-bench-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::remove_all(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::unique_ptr<Storage> open_store(const TempDir& dir) {
  auto s = Storage::open(dir.path / "tamsek.sqlite3");
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

std::vector<TickerInfo> converted(const std::string& group, int n) {
  auto rows = parse_exchange_instruments_response(testing::instrument_list_body(group, n));
  std::vector<TickerInfo> out;
  for (const auto& r : rows->data) out.push_back(ticker_info_from_instrument(r, group));
  return out;
}

// The completion handler rethrows, and the exception leaves through io.run(), so a failed task
// cannot pass for a fast iteration.
void run_to_end(boost::asio::awaitable<void> task) {
  boost::asio::io_context io;
  boost::asio::co_spawn(io, std::move(task), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
}

}  // namespace

static void BM_StoreInstruments12000OneTransaction(benchmark::State& state) {
  TempDir dir;
  auto store = open_store(dir);
  const auto items = converted("US", 12000);
  for (auto _ : state) {
    // The store is kept between iterations: the first one inserts the rows and later ones write
    // over rows already there.
    auto written = store->upsert_instruments("US", items);
    if (!written || *written != items.size()) state.SkipWithError("store failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_StoreInstruments12000OneTransaction)->Unit(benchmark::kMillisecond);

// SH 4,000, SZ 4,000, BJ 300, HK 3,000 and US 12,000 rows: downloads, conversion, five
// store transactions and the in-memory catalogue.
static void BM_FullSyncOfFiveLists(benchmark::State& state) {
  TempDir dir;
  auto store = open_store(dir);
  testing::FakeServer server;
  const std::pair<const char*, int> lists[] = {{"SH", 4000}, {"SZ", 4000}, {"BJ", 300}, {"HK", 3000}, {"US", 12000}};
  for (const auto& [group, n] : lists)
    server.on_get(std::string("/v1/exchanges/") + group + "/instruments",
                  // A charset keeps the fake from gzipping, which it does slowly.
                  testing::Reply::text(testing::instrument_list_body(group, n), "application/json; charset=utf-8"));
  http::ClientOptions o = tickflow_client_options();
  o.service.clear();
  o.base_url = server.base_url() + "/v1";
  std::unique_ptr<TickFlowClient> client = std::move(build_tickflow_client(std::move(o))).value();
  // Every group is always stale: each iteration downloads and stores all five.
  const CatalogSyncSettings settings{[] { return INT64_MAX; }, [](const std::string&) {}};
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    client->catalog.write([](TickFlowCatalog& c) { c = TickFlowCatalog{}; });
    const std::int64_t base = g_live.load();
    // The peak restarts from the bytes live now, so g_peak minus base is the growth within this
    // iteration. Emptying the catalogue first keeps the previous iteration's lists out of that
    // base.
    g_peak.store(base);
    state.ResumeTiming();
    run_to_end(sync_instrument_catalog(*client, *store, settings));
    peak = std::max(peak, g_peak.load() - base);
  }
  const auto stored =
      client->catalog.read([](const TickFlowCatalog& c) { return flatten_catalog_instruments(c).size(); });
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["rows"] = static_cast<double>(stored);
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1 << 20);
  // Linux reports ru_maxrss in KiB, hence the division by 1024. It covers the whole process since
  // its start, while the heap figure is the largest growth within one iteration.
  state.counters["max_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024;
}
BENCHMARK(BM_FullSyncOfFiveLists)->Unit(benchmark::kMillisecond)->Iterations(10);
