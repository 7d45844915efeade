#pragma once
// The instrument-catalogue synchronisation: once per run, shortly after start-up, the
// market groups whose stored rows are missing or more than a day old are downloaded from
// TickFlow, stored under their group and put into the client's in-memory catalogue.

#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "providers/tickflow/tickflow_client.hpp"
#include "state/app_state.hpp"
#include "storage/storage.hpp"

namespace quorvel {

inline constexpr std::int64_t CATALOG_SYNC_MAX_AGE_MS = 86'400'000;

struct CatalogSyncSettings {
  std::function<std::int64_t()> now_ms;         // the UTC wall clock
  std::function<void(const std::string&)> log;  // one diagnostic line
};

// The wall clock and the standard error stream.
CatalogSyncSettings default_catalog_sync_settings();

// True when a group whose newest row was written at `updated_at` must be downloaded: no
// row, a failed lookup, or more than CATALOG_SYNC_MAX_AGE_MS before `now_ms` (saturating;
// a time after now is fresh).
bool catalog_group_stale(const Result<std::optional<std::int64_t>>& updated_at, std::int64_t now_ms);

// One synchronisation run. Holds the client's catalogue load lock from before the first
// store query until its lists are stored. A failed download is logged per group; only
// when nothing was stored and a download failed is the run reported as deferred (with the
// last failure). Store write errors are dropped; the lists still enter the catalogue.
boost::asio::awaitable<void> sync_instrument_catalog(TickFlowClient& client, Storage& storage,
                                                     CatalogSyncSettings settings);

// The background task that start-up starts once, detached: the run above on the state's
// TickFlow client and store; every exception ends it as one diagnostic line.
boost::asio::awaitable<void> catalog_sync_task(App& app);

}  // namespace quorvel
