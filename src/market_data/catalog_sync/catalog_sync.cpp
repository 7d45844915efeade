/*
 * Refreshes the instrument catalogue in one pass: it picks the exchange groups whose stored rows
 * are too old, downloads them together, converts the rows, and writes them to the store and then
 * to the client's in-memory catalogue. Clock and log come in through the settings, so a caller can
 * supply its own. The start-up task wraps this pass and turns an exception into a log line.
 */
#include "market_data/catalog_sync/catalog_sync.hpp"

#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/join_all.hpp"
#include "market/china_time.hpp"
#include "market_data/catalog_sync/instrument_conversion.hpp"
#include "providers/tickflow/exchange_instruments.hpp"

namespace quorvel {

namespace {

// A subtraction overflows only when the signs differ, so the sign of b gives the direction:
// INT64_MAX minus -1 stays at INT64_MAX.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

void stderr_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

CatalogSyncSettings default_catalog_sync_settings() { return {&unix_now_ms, &stderr_line}; }

bool catalog_group_stale(const Result<std::optional<std::int64_t>>& updated_at, std::int64_t now_ms) {
  if (!updated_at || !updated_at->has_value()) return true;
  // The comparison is strict, so rows exactly 86'400'000 ms old are still fresh.
  return saturating_sub(now_ms, **updated_at) > CATALOG_SYNC_MAX_AGE_MS;
}

boost::asio::awaitable<void> sync_instrument_catalog(TickFlowClient& client, Storage& storage,
                                                     CatalogSyncSettings settings) {
  AsyncMutex::Guard loading = co_await client.catalog_load_lock.lock();
  // Read once, after the lock is held, so time spent waiting counts towards the age and the groups
  // are judged against one instant.
  const std::int64_t now = settings.now_ms();
  std::vector<std::string> stale;
  for (std::string_view group : CATALOG_EXCHANGES)
    if (catalog_group_stale(storage.catalog_last_updated(group), now)) stale.emplace_back(group);
  if (stale.empty()) co_return;

  std::vector<boost::asio::awaitable<ExchangeInstruments>> downloads;
  for (const auto& group : stale) downloads.push_back(fetch_exchange_instruments(client, group));
  auto outcomes = co_await join_all(std::move(downloads));
  const MonotonicInstant loaded_at = client.monotonic_now();

  std::size_t total = 0;
  std::optional<std::string> last_failure;
  std::vector<std::pair<std::string, std::vector<TickerInfo>>> lists;
  for (auto& outcome : outcomes) {
    if (!outcome) continue;  // ended abnormally
    const std::string& group = outcome->exchange;
    if (!outcome->outcome) {
      settings.log(fmt::format("tickflow background catalog sync {} failed: {}", group, outcome->outcome.error()));
      last_failure = outcome->outcome.error();
      continue;
    }
    std::vector<TickerInfo> items;
    items.reserve(outcome->outcome->size());
    for (const RawInstrument& row : *outcome->outcome) items.push_back(ticker_info_from_instrument(row, group));
    // An empty download skips the store, leaving its rows there untouched, but still enters lists
    // and so replaces the group in memory.
    if (!items.empty())
      if (auto written = storage.upsert_instruments(group, items)) total += *written;
    lists.emplace_back(group, std::move(items));
  }
  // Only groups in lists are replaced; one that failed or was still fresh keeps its entry and load
  // time.
  if (!lists.empty()) {
    client.catalog.write([&](TickFlowCatalog& c) {
      for (auto& [group, items] : lists) {
        c.instruments[group] = std::move(items);
        c.loaded_at[group] = loaded_at;
      }
    });
  }
  // Nothing below touches the catalogue, so waiting loaders need not wait for the last log line.
  loading.release();
  if (total == 0 && last_failure) settings.log(fmt::format("startup catalog sync deferred: {}", *last_failure));
}

boost::asio::awaitable<void> catalog_sync_task(App& app) {
  const CatalogSyncSettings settings = default_catalog_sync_settings();
  std::string failure;
  try {
    co_await sync_instrument_catalog(*app.state.tickflow_client, *app.state.storage, settings);
    co_return;
  } catch (const std::exception& e) {
    failure = fmt::format("startup catalog sync failed: {}", e.what());
  } catch (...) {
    failure = "startup catalog sync failed";
  }
  settings.log(failure);
}

}  // namespace quorvel
