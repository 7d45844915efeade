/*
 * Builds the Application in dependency order: the store and provider clients, then the state, the
 * App over it, and the dispatcher with its commands. Background work starts last, when what it
 * uses is in place. A store that does not open ends the process with code 1 before any client is
 * built.
 */
#include <cstdio>
#include <cstdlib>

#include "commands/register_all.hpp"
#include "market_data/catalog_sync/catalog_sync.hpp"
#include "market_data/router/quote_router.hpp"
#include "monitor/market_monitor.hpp"
#include "startup/application.hpp"

namespace quorvel {

std::unique_ptr<Application> setup_app(const std::filesystem::path& data_dir) {
  auto storage = Storage::open(data_dir / "tamsek.sqlite3");
  if (!storage) {
    std::fprintf(stderr, "failed to open sqlite storage: %s\n", storage.error().c_str());
    std::exit(1);
  }
  // The provider clients, in their start-up order.
  auto fuyao = required_client(build_fuyao_client());
  auto tickflow = required_client(build_tickflow_client());
  auto app = std::make_unique<Application>();
  std::shared_ptr<Storage> store = std::move(*storage);
  // Needs the runtime's executor, so the Application has to exist first.
  app->state = std::make_unique<AppState>(store, app->runtime.executor());
  app->state->fuyao_client = std::make_unique<FuyaoClient>(std::move(fuyao));
  app->state->tickflow_client = std::move(tickflow);
  // Read from the store, and set before the monitor starts.
  app->state->active_symbol.set(initial_active_symbol(*store));
  app->app = std::make_unique<App>(App{*app->state, app->runtime, app->events});
  app->dispatcher = std::make_unique<Dispatcher>(*app->app);
  register_all_commands(*app->dispatcher);
  // The monitor asks the quote router; it acts only on the codes in `live_codes`.
  app->state->monitor.route_snapshots = route_snapshots;
  start_market_monitor(*app->app);
  // Then the catalogue synchronisation, detached.
  app->runtime.spawn(catalog_sync_task(*app->app), "catalog sync");
  return app;
}

}  // namespace quorvel
