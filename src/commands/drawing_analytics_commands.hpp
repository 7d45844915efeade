#pragma once
// compute_drawing_analytics and transform_candles: analytics of the chart's cached
// candles, cut at the replay position, computed on the blocking pool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing_analytics/drawing_analytics.hpp"
#include "market/candle.hpp"
#include "state/dispatcher.hpp"

namespace quorvel {

void register_drawing_analytics_commands(Dispatcher& d);

// The blocking jobs: they share the immutable series and read only its kept bars.
std::vector<DrawingAnalyticsResult> compute_drawing_analytics_blocking(
    const SharedCandles& candles, const std::vector<DrawingAnalyticsRequest>& requests,
    std::optional<std::uint64_t> cutoff);
// "heikin_ashi" (exactly) transforms; any other style copies the kept bars.
CandleList transform_candles_blocking(const SharedCandles& candles, const std::string& style,
                                      std::optional<std::uint64_t> cutoff);

}  // namespace quorvel
