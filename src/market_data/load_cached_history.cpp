/*
 * Looks for bars in order of preference and stops at the first place that has them. A store error
 * ends the search at once, so it is reported and not hidden behind demo bars. What is cached goes
 * under the full request key, so the next call can stop at its first lookup.
 */
#include "market_data/load_cached_history.hpp"

#include "market/candle_aggregation.hpp"
#include "market/demo_market_data.hpp"
#include "market/market.hpp"
#include "market/series_origin.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

// Crypto and FX codes read only the series the candle router writes for them, "crypto" and
// "sina_global"; other codes take whichever provider has bars.
Result<CandleList> stored_daily_bars(Storage& store, const std::string& thscode, const std::string& adjust) {
  if (is_crypto_code(thscode)) return store.load_candles(thscode, adjust, "crypto");
  if (is_fx_or_metal_code(thscode)) return store.load_candles(thscode, adjust, "sina_global");
  return store.load_cached_candles_any_provider(thscode, adjust);
}

}  // namespace

Result<SharedCandles> load_cached_history(AppState& state, const std::string& thscode, const std::string& timeframe,
                                          const std::string& adjust) {
  if (auto hit = get_candle_series_cache(state, thscode, timeframe, adjust)) return hit;
  if (!state.storage) return err("storage is not open");
  Storage& store = *state.storage;

  auto stored = stored_daily_bars(store, thscode, adjust);
  if (!stored) return Error{stored.error()};
  if (!stored->empty()) {
    return insert_candle_series_cache(state, thscode, timeframe, adjust, aggregate_daily_candles(*stored, timeframe));
  }

  auto key = store.get_app_kv("fuyao_api_key");
  if (!key) return Error{key.error()};
  // Left out of the cache so that a later call looks in the store again.
  if (key->has_value() && !is_blank(**key)) return share_candles({});
  auto demo = share_demo_candles(aggregate_daily_candles(demo_candles(thscode), timeframe));
  return insert_candle_series_cache(state, thscode, timeframe, adjust, std::move(demo));
}

}  // namespace quorvel
