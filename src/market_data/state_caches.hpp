#pragma once
// The candle-series and quote caches of the application state, as routers, commands and
// the monitor reach them.

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "market/candle.hpp"
#include "market/quote_snapshot.hpp"

namespace quorvel {

struct AppState;

// Stores real bars under (thscode, timeframe, adjust) and answers the stored handle.
SharedCandles insert_candle_series_cache(AppState& state, const std::string& thscode, const std::string& timeframe,
                                         const std::string& adjust, CandleList candles);
// Stores a shared list as it is: a demo series stays a demo series.
SharedCandles insert_candle_series_cache(AppState& state, const std::string& thscode, const std::string& timeframe,
                                         const std::string& adjust, SharedCandles candles);
SharedCandles get_candle_series_cache(const AppState& state, const std::string& thscode, const std::string& timeframe,
                                      const std::string& adjust);

// Stores the quotes whose code is in `wanted_codes` (the codes that got a live quote).
void insert_snapshot_cache(AppState& state, const std::vector<QuoteSnapshot>& quotes,
                           const std::unordered_set<std::string>& wanted_codes);
std::optional<QuoteSnapshot> get_snapshot_cache(const AppState& state, const std::string& thscode,
                                                std::chrono::steady_clock::duration max_age);

}  // namespace quorvel
