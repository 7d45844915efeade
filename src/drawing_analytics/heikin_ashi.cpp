#include "drawing_analytics/heikin_ashi.hpp"

#include <cmath>

namespace quorvel {

CandleList heikin_ashi_candles(std::span<const Candle> candles) {
  CandleList out;
  out.reserve(candles.size());
  for (const Candle& c : candles) {
    Candle ha = c;
    ha.close = (c.open + c.high + c.low + c.close) * 0.25;
    ha.open = out.empty() ? (c.open + c.close) * 0.5 : (out.back().open + out.back().close) * 0.5;
    // fmax/fmin drop a NaN operand and give NaN only when every operand is NaN.
    ha.high = std::fmax(std::fmax(c.high, ha.open), ha.close);
    ha.low = std::fmin(std::fmin(c.low, ha.open), ha.close);
    out.push_back(ha);
  }
  return out;
}

}  // namespace quorvel
