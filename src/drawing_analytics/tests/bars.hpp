#pragma once
// Small candle fixtures for the analytics tests.

#include <cstdint>

#include "market/candle.hpp"

namespace quorvel::testing {

inline Candle bar(std::int64_t t, double o, double h, double l, double c, double v = 1) {
  return Candle{t, t * 1000, o, h, l, c, v, v * c};
}

// A bar that stays inside [low, high] and rises.
inline Candle span_bar(std::int64_t t, double low, double high, double v = 1) {
  return bar(t, low, high, low, high, v);
}

}  // namespace quorvel::testing
