#pragma once

#include <string>

#include "market/candle.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;

// The candles of a chart context without any network request: the series cache, else the
// stored daily bars aggregated to the timeframe (and cached), else an empty list when a
// Fuyao key is set (not cached), else demo bars (cached, flagged as demo). A store failure
// answers its error text. The handle may be shared without copying.
Result<SharedCandles> load_cached_history(AppState& state, const std::string& thscode, const std::string& timeframe,
                                          const std::string& adjust);

}  // namespace quorvel
