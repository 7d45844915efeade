#pragma once
// The one application state of the run, and the handle that tasks receive.

#include <memory>
#include <string>

#include "host/command_core.hpp"
#include "lib/guarded.hpp"
#include "lib/runtime.hpp"
#include "lib/wake_notify.hpp"
#include "monitor/quote_seam.hpp"
#include "providers/candle_series_cache.hpp"
#include "providers/provider_health.hpp"
#include "providers/snapshot_cache.hpp"
#include "storage/storage.hpp"

namespace quorvel {

inline constexpr const char* kDefaultSymbol = "300750.SZ";

struct AppState {
  explicit AppState(std::shared_ptr<Storage> store, boost::asio::any_io_executor ex)
      : storage(std::move(store)), monitor_wake(ex), monitor(ex) {}

  std::shared_ptr<Storage> storage;
  ProviderHealth provider_health;
  CandleSeriesCache candle_cache;
  SnapshotCache snapshot_cache;
  Guarded<std::string> active_symbol{kDefaultSymbol};
  Guarded<std::string> active_timeframe{"1d"};
  Guarded<std::string> active_adjust{"forward"};
  WakeNotify monitor_wake;
  // The market monitor's quote router and the gate that keeps its polls apart.
  MarketMonitorState monitor;
};

// What commands and background tasks reach: the state, the runtime and the events.
struct App {
  AppState& state;
  Runtime& runtime;
  host::EventBus& events;
};

// The initial active symbol: the stored default_symbol exactly as stored when it is
// not blank, else the built-in default (also when the read fails).
std::string initial_active_symbol(Storage& storage);

}  // namespace quorvel
