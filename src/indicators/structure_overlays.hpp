#pragma once
// Trend-following and structure overlays: SAR, SUPERTREND, ICHIMOKU, PIVOT, ZIGZAG,
// AUTO_FIB, AUTO_TREND. Except ICHIMOKU their points carry the values unrounded.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

// Positions within one half of the AUTO_TREND window: the highest high (the later bar
// on equal highs) and the lowest low (the earlier bar on equal lows); NaN is passed over.
std::size_t first_half_max_high(std::span<const Candle> half);
std::size_t second_half_max_high(std::span<const Candle> half);
std::size_t first_half_min_low(std::span<const Candle> half);
std::size_t second_half_min_low(std::span<const Candle> half);

SeriesList sar_kind(const KindInput& in);
SeriesList supertrend_kind(const KindInput& in);
SeriesList ichimoku_kind(const KindInput& in);
SeriesList pivot_kind(const KindInput& in);
SeriesList zigzag_kind(const KindInput& in);
SeriesList auto_fib_kind(const KindInput& in);
SeriesList auto_trend_kind(const KindInput& in);

}  // namespace quorvel::indicators
