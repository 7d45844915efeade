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

namespace {

[[gnu::always_inline]] inline void wma_windows_body(const double* x, std::size_t len, std::size_t n, double* out) {
  const double d = static_cast<double>(n * (n + 1) / 2);
  // NaN in a window makes its sum NaN, which is the answer for such a window.
  sum_windows<4>(
      n - 1, len, n, [](auto zero, std::size_t) { return zero; },
      [&](auto& acc, std::size_t j, std::size_t k) {
        acc += simd::splat(static_cast<double>(k + 1), acc) * simd::load(x + j, acc);
      },
      [&](std::size_t i, auto acc) { simd::store(out + i, acc / d); });
}

QUORVEL_KERNEL_VERSIONS(wma_windows, (const double* x, std::size_t len, std::size_t n, double* out), (x, len, n, out))

}  // namespace

Values wma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  wma_windows(values.data(), len, n, out.data());
  return out;
}

}  // namespace quorvel::indicators
