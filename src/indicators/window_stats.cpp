#include "indicators/window_stats.hpp"

#include <algorithm>

#include "indicators/keep_best.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {

namespace {

[[gnu::always_inline]] inline void stdev_windows_body(const double* x, std::size_t len, std::size_t n, double* out) {
  const double nd = static_cast<double>(n);
  // First pass: the window means (kept in out); second: the squared deviations.
  // NaN anywhere in a window makes both passes NaN.
  sum_windows<4>(
      n - 1, len, n, [](auto zero, std::size_t) { return zero; },
      [&](auto& acc, std::size_t j, std::size_t) { acc += simd::load(x + j, acc); },
      [&](std::size_t i, auto acc) { simd::store(out + i, acc / nd); });
  sum_windows<2>(
      n - 1, len, n, [&](auto zero, std::size_t i) { return Sums2<decltype(zero)>{simd::load(out + i, zero), zero}; },
      [&](auto& s, std::size_t j, std::size_t) {
        const auto d = simd::load(x + j, s.a) - s.a;
        s.b += d * d;
      },
      [&](std::size_t i, const auto& s) { simd::store(out + i, simd::sqrt(s.b / nd)); });
}

QUORVEL_KERNEL_VERSIONS(stdev_windows, (const double* x, std::size_t len, std::size_t n, double* out), (x, len, n, out))

}  // namespace

Values rolling_stdev(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  stdev_windows(values.data(), len, n, out.data());
  return out;
}

double sum_abs_deviation(ValuesView window, double mean) {
  double s = 0;
  for (const double x : window) s += std::fabs(x - mean);
  return s;
}

std::pair<double, double> window_high_low(ValuesView highs, ValuesView lows, std::size_t i, Period n) {
  double hh = -kInf, ll = kInf;
  for (std::size_t j = i + 1 - n; j <= i; ++j) {
    if (!std::isnan(highs[j]) && !(highs[j] < hh)) hh = highs[j];
    if (!std::isnan(lows[j]) && !(lows[j] > ll)) ll = lows[j];
  }
  return {hh, ll};
}

namespace {

// Sliding extremes in three passes without data-dependent branches (van Herk and
// Gil-Werman): the array is cut into blocks of n; within each block a running extreme
// from the left (prefix) and from the right (suffix); a window is the suffix part of
// one block followed by the prefix part of the next. Scanning with "not below replaces"
// (the later of equal values wins, NaN never enters) is reproduced by letting equal
// values win from the left and lose from the right, and the later part win a tie.
template <class Keep>
Values window_extreme(ValuesView values, Period n, double none) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  Values suffix(len);
  for (std::size_t b = 0; b < len; b += n) {
    const std::size_t e = std::min<std::size_t>(b + n, len);
    double cur = none;
    for (std::size_t i = b; i < e; ++i) {
      cur = Keep::replaces(values[i], cur) ? values[i] : cur;
      out[i] = cur;  // prefix
    }
    cur = none;
    for (std::size_t i = e; i-- > b;) {
      cur = Keep::strictly_better(values[i], cur) ? values[i] : cur;
      suffix[i] = cur;
    }
  }
  for (std::size_t i = len; i-- > n - 1;) {
    const double later = out[i], earlier = suffix[i + 1 - n];
    out[i] = Keep::replaces(later, earlier) ? later : earlier;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) out[i] = kNaN;
  return out;
}

}  // namespace

Values window_highest(ValuesView values, Period n) { return window_extreme<KeepHighest>(values, n, -kInf); }
Values window_lowest(ValuesView values, Period n) { return window_extreme<KeepLowest>(values, n, kInf); }

Values donchian_midline(ValuesView highs, ValuesView lows, Period n) {
  Values hh = window_highest(highs, n);
  const Values ll = window_lowest(lows, n);
  for (std::size_t i = 0; i < hh.size(); ++i) hh[i] = (hh[i] + ll[i]) * 0.5;
  return hh;
}

namespace {

struct LinregConstants {
  double n, sx, sxx, den;
};

LinregConstants linreg_constants(Period n) {
  LinregConstants c{static_cast<double>(n), 0, 0, 0};
  for (Period x = 0; x < n; ++x) {
    const double xd = static_cast<double>(x);
    c.sx += xd;
    c.sxx += xd * xd;
  }
  c.den = c.n * c.sxx - c.sx * c.sx;
  return c;
}

double linreg_finish(const LinregConstants& c, double sy, double sxy) {
  if (!(std::fabs(c.den) > 1e-12)) return kNaN;
  const double slope = (c.n * sxy - c.sx * sy) / c.den;
  return (sy - slope * c.sx) / c.n + slope * (c.n - 1.0);
}

}  // namespace

double linreg_endpoint(ValuesView values, std::size_t i, Period n) {
  const LinregConstants c = linreg_constants(n);
  double sy = 0, sxy = 0;
  for (Period x = 0; x < n; ++x) {
    const double v = values[i + 1 - n + x];
    if (!std::isfinite(v)) return kNaN;
    sy += v;
    sxy += static_cast<double>(x) * v;
  }
  return linreg_finish(c, sy, sxy);
}

namespace {

[[gnu::always_inline]] inline void linreg_windows_body(const double* x, std::size_t len, std::size_t n, const LinregConstants& c,
                                   double* out) {
  sum_windows<2>(
      n - 1, len, n, [](auto zero, std::size_t) { return Sums2<decltype(zero)>{zero, zero}; },
      [&](auto& s, std::size_t j, std::size_t k) {
        const auto v = simd::load(x + j, s.a);
        s.a += v;
        s.b += simd::splat(static_cast<double>(k), v) * v;
      },
      [&](std::size_t i, const auto& s) {  // linreg_finish, lane by lane
        const auto slope = (c.n * s.b - c.sx * s.a) / c.den;
        simd::store(out + i, (s.a - slope * c.sx) / c.n + slope * (c.n - 1.0));
      });
}

QUORVEL_KERNEL_VERSIONS(linreg_windows, (const double* x, std::size_t len, std::size_t n, const LinregConstants& c, double* out), (x, len, n, c, out))

}  // namespace

Values linreg_values(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const LinregConstants c = linreg_constants(n);
  if (!(std::fabs(c.den) > 1e-12)) return out;
  linreg_windows(values.data(), len, n, c, out.data());
  // A window holding a non-finite value has no value; counted as the window slides.
  std::size_t non_finite = 0;
  for (std::size_t i = 0; i < len; ++i) {
    non_finite += !std::isfinite(values[i]);
    if (i >= n) non_finite -= !std::isfinite(values[i - n]);
    if (non_finite != 0) out[i] = kNaN;
  }
  return out;
}

}  // namespace quorvel::indicators
