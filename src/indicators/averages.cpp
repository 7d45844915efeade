#include "indicators/averages.hpp"

#include "indicators/window_sums.hpp"

namespace quorvel::indicators {

Values sma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const double nd = static_cast<double>(n);
  double sum = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const double v = values[i];
    if (std::isnan(v)) ++missing;
    else sum += v;
    if (i >= n) {
      const double old = values[i - n];
      if (std::isnan(old)) --missing;
      else sum -= old;
    }
    if (i >= n - 1 && missing == 0) out[i] = sum / nd;
  }
  return out;
}

Values ema(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (n == 0) return out;
  const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
  const double beta = 1.0 - alpha;
  double prev = kNaN;
  for (std::size_t i = 0; i < len; ++i) {
    const double v = values[i];
    if (std::isnan(v)) continue;
    prev = std::isnan(prev) ? v : (beta * prev) + (alpha * v);
    out[i] = prev;
  }
  return out;
}

Values smma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  WilderAverage avg(n);
  for (std::size_t i = 0; i < len; ++i) out[i] = avg.step(values[i]);
  return out;
}

Values wma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const double d = static_cast<double>(n * (n + 1) / 2);
  // NaN in a window makes its sum NaN, which is the answer for such a window.
  sum_windows(
      n - 1, len, n, [](std::size_t) { return 0.0; },
      [&](double& acc, std::size_t j, std::size_t k) { acc += static_cast<double>(k + 1) * values[j]; },
      [&](std::size_t i, double acc) { out[i] = acc / d; });
  return out;
}

}  // namespace quorvel::indicators
