#pragma once
// Moving averages of value arrays. Output length = input length; NaN where no value.

#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "indicators/value_array.hpp"

namespace quorvel::indicators {

// Simple average with a carried running sum; a window holding NaN gives NaN.
Values sma(ValuesView values, Period n);
// {sma(values, n), sma(sma(values, n), m)}, both carried sums in one pass where neither
// meets a missing value after its warm-up (the two chains then overlap), bit for bit.
std::pair<Values, Values> sma_and_its_sma(ValuesView values, Period n, Period m);
// sma(values, n) for each n of `periods`, the carried sums side by side in one pass (their
// chains overlap) where the values have no missing one; bit for bit.
std::vector<Values> sma_each(ValuesView values, std::span<const Period> periods);
// ema(values, n) for each n of `periods`, the chains side by side in one pass; bit for bit.
std::vector<Values> ema_each(ValuesView values, std::span<const Period> periods);
// Exponential average, factor 2 / (n + 1), seeded with the first present value.
Values ema(ValuesView values, Period n);
// Wilder average seeded with the mean of the first n present values; NaN passed over.
Values smma(ValuesView values, Period n);
// Linearly weighted average, each window summed afresh, the newest value weighted n.
Values wma(ValuesView values, Period n);

// One step at a time of ema (n >= 1): the first present value seeds the average (and
// seeds it again after it became NaN), a missing one answers NaN and keeps it. Chains
// stepped side by side in one loop overlap.
struct EmaStep {
  explicit EmaStep(Period n) : alpha(2.0 / (static_cast<double>(n) + 1.0)), beta(1.0 - alpha) {}
  double step(double v) {
    if (std::isnan(v)) return kNaN;
    if (!seeded) {
      seeded = true;
      return prev = v;
    }
    prev = (beta * prev) + (alpha * v);
    seeded = !std::isnan(prev);  // a branch on the flag, taken almost never: off the chain
    return prev;
  }
  double alpha, beta, prev = kNaN;
  bool seeded = false;
};

// One step at a time of smma: step(v) answers the average after v, or NaN.
class WilderAverage {
public:
  explicit WilderAverage(Period n) : n_(n), r_(1.0 / static_cast<double>(n)), q_(1.0 - r_) {}
  double step(double v) {
    if (std::isnan(v)) return kNaN;
    if (seen_ < n_) {
      sum_ += v;
      if (++seen_ < n_) return kNaN;
      avg_ = sum_ / static_cast<double>(n_);
      return avg_;
    }
    avg_ = (avg_ * q_) + (v * r_);
    return avg_;
  }

private:
  Period n_;
  double r_, q_;
  Period seen_ = 0;
  double sum_ = 0, avg_ = kNaN;
};

}  // namespace quorvel::indicators
