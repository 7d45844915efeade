#pragma once
// The one application state of the run, and the handle that tasks receive.

#include <memory>
#include <string>

#include "host/command_core.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/provider_health.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "state/candle_series_cache.hpp"
#include "state/guarded.hpp"
#include "state/inflight_candle_fetches.hpp"
#include "state/inflight_quote_routings.hpp"
#include "state/market_deadlines.hpp"
#include "state/monitor_state.hpp"
#include "state/runtime.hpp"
#include "state/snapshot_cache.hpp"
#include "state/wake_notify.hpp"
#include "storage/storage.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr const char* kDefaultSymbol = "300750.SZ";

// Prints the failure of a provider client that cannot be built and ends the process.
[[noreturn]] void exit_on_client_failure(const std::string& message);

template <class Client>
Client required_client(Result<Client> built) {
  if (!built) exit_on_client_failure(built.error());
  return std::move(built).value();
}

struct AppState {
  explicit AppState(std::shared_ptr<Storage> store, boost::asio::any_io_executor ex)
      : storage(std::move(store)), monitor_wake(ex), monitor(ex) {}

  // The provider clients, built once in this order: Fuyao and TickFlow by start-up just
  // before the state (tests put fakes in their place), the others as the state is made.
  std::unique_ptr<FuyaoClient> fuyao_client;
  std::unique_ptr<TickFlowClient> tickflow_client;
  TencentQuoteClient tencent_client = required_client(build_tencent_client());
  YahooFinanceClient yahoo_client = required_client(build_yahoo_client());
  CryptoClient crypto_client = required_client(build_crypto_client());
  SinaGlobalClient sina_global_client = required_client(build_sina_global_client());
  std::shared_ptr<Storage> storage;
  ProviderHealth provider_health;
  CandleSeriesCache candle_cache;
  SnapshotCache snapshot_cache;
  MarketDeadlines deadlines;
  // get_candles only: one fetch per series at a time.
  InFlightCandleFetches inflight_candle_fetches;
  // Quote routings: one per list of codes at a time.
  InFlightQuoteRoutings inflight_quote_routings;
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
