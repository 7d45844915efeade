#pragma once
// The in-memory per-exchange instrument catalogue of the TickFlow client: filled by the
// start-up synchronisation and by ticker search, read by ticker search. Each exchange's
// list is stored with the monotonic instant it was loaded and goes stale a day later.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "market/ticker_info.hpp"

namespace quorvel {

// Every walk over the catalogue follows this order.
inline constexpr std::string_view CATALOG_EXCHANGES[] = {"SH", "SZ", "BJ", "HK", "US"};
inline constexpr std::int64_t CATALOG_MAX_AGE_SECS = 86'400;

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct TickFlowCatalog {
  std::map<std::string, MonotonicInstant, std::less<>> loaded_at;
  std::map<std::string, std::vector<TickerInfo>, std::less<>> instruments;
};

// The exchanges of CATALOG_EXCHANGES, in order, that have no load time, no or an empty
// list, or were loaded CATALOG_MAX_AGE_SECS or more whole seconds before `now` (a load
// time after `now` counts as 0 s).
std::vector<std::string> catalog_exchanges_needing_load(const TickFlowCatalog& catalog, MonotonicInstant now);

// Copies of the lists of SH, SZ, BJ, HK and US, in that order; other keys are ignored.
std::vector<TickerInfo> flatten_catalog_instruments(const TickFlowCatalog& catalog);

// The catalogue behind its read-write lock. The lock is held only for the body's work on
// the maps, never across a wait.
class SharedCatalog {
public:
  template <class F>
  auto read(F&& body) const {
    std::shared_lock lock(mu_);
    return body(static_cast<const TickFlowCatalog&>(catalog_));
  }
  template <class F>
  auto write(F&& body) {
    std::unique_lock lock(mu_);
    return body(catalog_);
  }

private:
  mutable std::shared_mutex mu_;
  TickFlowCatalog catalog_;
};

}  // namespace quorvel
