#pragma once
// Picking bars by time from a list ascending by time, and the weight a bar counts with.

#include <algorithm>
#include <cstdint>
#include <span>

#include "market/candle.hpp"

namespace quorvel {

// The candles with lo <= time <= hi.
inline std::span<const Candle> candles_between(std::span<const Candle> candles, std::int64_t lo, std::int64_t hi) {
  const auto first = std::ranges::lower_bound(candles, lo, {}, &Candle::time);
  const auto last = std::ranges::upper_bound(first, candles.end(), hi, {}, &Candle::time);
  return {first, last};
}

// The candles from the first with time >= t to the end.
inline std::span<const Candle> candles_from(std::span<const Candle> candles, std::int64_t t) {
  return {std::ranges::lower_bound(candles, t, {}, &Candle::time), candles.end()};
}

// Volume when positive; a bar without volume (zero, negative or missing) counts once.
inline double volume_weight(const Candle& c) { return c.volume > 0 ? c.volume : 1.0; }

}  // namespace quorvel
