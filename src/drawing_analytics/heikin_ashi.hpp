#pragma once
// Heikin-Ashi form of a candle list.

#include <span>

#include "market/candle.hpp"

namespace quorvel {

// Same length and order; time, date_ms, volume and turnover copied, the four prices
// smoothed. A price that is not a number is ignored by the high and the low.
CandleList heikin_ashi_candles(std::span<const Candle> candles);

}  // namespace quorvel
