#pragma once
// Volume-weighted average price from an anchor time to the end, with one-sigma bands.

#include <cstdint>
#include <span>
#include <vector>

#include "market/candle.hpp"

namespace quorvel {

struct AvwapPoint {
  std::int64_t time = 0;
  double vwap = 0;
  double upper = 0;
  double lower = 0;
};

// One point per candle from the first with time >= t1 (candles ascending by time).
std::vector<AvwapPoint> compute_anchored_vwap(std::span<const Candle> candles, std::int64_t t1);

}  // namespace quorvel
