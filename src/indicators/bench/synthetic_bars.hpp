/*
 * Each bar opens near the running price, moves that price to get the close, then stretches high
 * and low outward from the two. The generator starts from a fixed state, so equal n gives equal
 * bars.
 */
#pragma once
// A deterministic random walk of daily bars, as long as a benchmark needs.

#include <cmath>
#include <cstdint>

#include "market/candle.hpp"

namespace quorvel::indicators::bench {

inline CandleList synthetic_bars(std::size_t n) {
  CandleList out;
  out.reserve(n);
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  const auto uniform = [&] {  // [0, 1)
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // The shift leaves 53 bits, which a double holds exactly, and the factor is 2^-53, so the
    // result stays below 1.
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  };
  double price = 100;
  for (std::size_t i = 0; i < n; ++i) {
    Candle c;
    c.time = 1'600'000'000 + static_cast<std::int64_t>(i) * 86'400;
    c.date_ms = c.time * 1000;
    // A bar takes five draws in this order; adding or moving one changes the bars after it.
    c.open = std::round(price * (1 + (uniform() - 0.5) * 0.01) * 100) / 100;
    price = std::max(1.0, price * (1 + (uniform() - 0.499) * 0.04));
    c.close = std::round(price * 100) / 100;
    c.high = std::round(std::max(c.open, c.close) * (1 + uniform() * 0.01) * 100) / 100;
    c.low = std::round(std::min(c.open, c.close) * (1 - uniform() * 0.01) * 100) / 100;
    c.volume = std::round(uniform() * 80'000) * 100;
    c.turnover = c.volume * c.close;
    out.push_back(c);
  }
  return out;
}

}  // namespace quorvel::indicators::bench
