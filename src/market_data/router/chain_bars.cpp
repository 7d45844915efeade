/*
 * Asks the daily providers one after another in the given order until one returns bars, merges
 * those bars into the store and answers the stored series. The walk runs as a bounded task that
 * owns its request by value, so it can outlive a caller who stops waiting. One limit serves twice,
 * as the caller's wait and as the deadline tested before each provider: a fetch already under way
 * still finishes and is stored, but no new one starts.
 */
#include "market_data/router/chain_bars.hpp"

#include <chrono>
#include <cstdio>

#include "async/bounded_wait.hpp"
#include "market/provider_error.hpp"
#include "market_data/router/daily_candles.hpp"
#include "state/app_state.hpp"

namespace quorvel {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

asio::awaitable<std::optional<ChainBars>> walk_chain(AppState& state, ChainRequest req, Clock::time_point deadline) {
  Storage& store = *state.storage;
  for (std::string_view provider : req.chain) {
    // Past the deadline nobody waits for the answer any more: no further provider is asked.
    if (Clock::now() >= deadline) co_return std::nullopt;
    if (!req.force && !state.provider_health.is_available(provider, req.scope)) continue;
    const auto started = Clock::now();
    auto bars =
        co_await fetch_daily_candles(state, std::string(provider), req.thscode, req.adjust, req.key, std::nullopt);
    if (bars && !bars.value().empty()) {
      state.provider_health.record_success(provider, req.scope, elapsed_ms(started));
      CandleList daily = std::move(bars).value();
      if (req.keep_provider_copy) (void)store.upsert_candles(req.thscode, req.adjust, provider, daily);
      // The merged series replaces the fetched bars only when it is present and not empty.
      // Otherwise the provider's own copy is read back if one was kept, and the fetched bars are
      // the last resort, so a failed store write does not cost the caller the answer.
      auto unified = store.merge_unified_candles(req.thscode, req.adjust, daily, true);
      if (unified && !unified->empty()) {
        daily = std::move(*unified);
      } else if (req.keep_provider_copy) {
        if (auto back = store.load_candles(req.thscode, req.adjust, provider); back && !back->empty())
          daily = std::move(*back);
      }
      co_return ChainBars{std::string(provider), std::move(daily)};
    }
    // An empty answer is neither success nor failure: health stays untouched and the next provider
    // is asked.
    if (bars) continue;
    const std::string shown = fmt_provider_error(bars.error());
    if (counts_against_health(bars.error().kind)) state.provider_health.record_failure(provider, req.scope, shown);
    if (req.log_failover)
      std::fprintf(stderr, "%s get_candles failover (%s): %s\n", std::string(provider).c_str(), req.thscode.c_str(),
                   shown.c_str());
  }
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<std::optional<ChainBars>> fetch_chain_bars(AppState& state, ChainRequest request) {
  const auto limit = state.deadlines.chain;
  auto ex = co_await asio::this_coro::executor;
  auto task = BoundedTask<std::optional<ChainBars>>::start(
      ex, walk_chain(state, std::move(request), Clock::now() + limit), "candle chain");
  auto got = co_await task.wait_for(limit);
  if (!got) {
    // The late value can be dropped because the walk has written its bars to the store itself.
    task.on_late([](std::optional<ChainBars>) {});
    co_return std::nullopt;
  }
  co_return std::move(*got);
}

}  // namespace quorvel
