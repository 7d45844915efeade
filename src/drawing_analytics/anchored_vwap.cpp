/*
 * Keeps running sums of weight, weighted price and weighted squared price, so each bar's average
 * and band come from one pass.
 */
#include "drawing_analytics/anchored_vwap.hpp"

#include <cmath>

#include "drawing_analytics/candle_range.hpp"

namespace quorvel {

std::vector<AvwapPoint> compute_anchored_vwap(std::span<const Candle> candles, std::int64_t t1) {
  const auto from = candles_from(candles, t1);
  std::vector<AvwapPoint> out;
  out.reserve(from.size());
  double w_sum = 0, a_sum = 0, b_sum = 0;
  for (const Candle& c : from) {
    const double tp = (c.high + c.low + c.close) / 3;
    const double w = volume_weight(c);
    w_sum += w;
    a_sum += w * tp;
    b_sum += w * (tp * tp);
    const double vwap = a_sum / w_sum;
    const double var = b_sum / w_sum - vwap * vwap;
    // Rounding can push the variance of equal prices slightly below zero, where the square root
    // would give NaN.
    const double sd = std::sqrt(var > 0 ? var : 0.0);
    out.push_back({c.time, vwap, vwap + sd, vwap - sd});
  }
  return out;
}

}  // namespace quorvel
