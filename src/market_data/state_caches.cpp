/*
 * Gives the rest of the program plain functions over two caches held in the application state, one
 * for candle series and one for quotes. Both series inserts and the lookup build the key from
 * code, timeframe and adjustment in that order, so a reader has to pass the same three strings as
 * the writer. Nothing is loaded or computed here.
 */
#include "market_data/state_caches.hpp"

#include "state/app_state.hpp"

namespace quorvel {

SharedCandles insert_candle_series_cache(AppState& state, const std::string& thscode, const std::string& timeframe,
                                         const std::string& adjust, CandleList candles) {
  return state.candle_cache.insert({thscode, timeframe, adjust}, std::move(candles));
}

SharedCandles insert_candle_series_cache(AppState& state, const std::string& thscode, const std::string& timeframe,
                                         const std::string& adjust, SharedCandles candles) {
  // Overload choice rests on the argument type alone: a handle comes here, a plain CandleList goes
  // to insert.
  return state.candle_cache.insert_shared({thscode, timeframe, adjust}, std::move(candles));
}

SharedCandles get_candle_series_cache(const AppState& state, const std::string& thscode, const std::string& timeframe,
                                      const std::string& adjust) {
  return state.candle_cache.get({thscode, timeframe, adjust});
}

void insert_snapshot_cache(AppState& state, const std::vector<QuoteSnapshot>& quotes,
                           const std::unordered_set<std::string>& wanted_codes) {
  state.snapshot_cache.insert(quotes, wanted_codes);
}

std::optional<QuoteSnapshot> get_snapshot_cache(const AppState& state, const std::string& thscode,
                                                std::chrono::steady_clock::duration max_age) {
  // The age limit comes from the reader at each call; the insert sets none.
  return state.snapshot_cache.get(thscode, max_age);
}

}  // namespace quorvel
