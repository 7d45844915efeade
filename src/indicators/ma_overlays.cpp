#include "indicators/ma_overlays.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {
namespace {

struct LineKey {
  std::string_view key;
  std::string_view color;
};

constexpr LineKey kMaKeys[] = {{"p1", "#f59e0b"}, {"p2", "#2962ff"}, {"p3", "#a855f7"}, {"p4", "#ec4899"}};
constexpr LineKey kEmaKeys[] = {{"p1", "#06b6d4"}, {"p2", "#f97316"}, {"p3", "#8b5cf6"}};

// One line per key p1, p2 ... present with a period other than 0, in key order, labelled
// prefix + period; `averages` gives the lines' values for all their periods at once.
template <std::size_t N, class Averages>
SeriesList average_lines(const KindInput& in, const LineKey (&keys)[N], std::string_view prefix, Averages averages) {
  Period periods[N];
  std::string_view colors[N];
  std::size_t count = 0;
  for (const LineKey& k : keys) {
    const auto it = in.params.find(k.key);
    if (it == in.params.end()) continue;
    const Period p = truncated_period(it->second);
    if (p == 0) continue;
    periods[count] = p;
    colors[count++] = k.color;
  }
  std::vector<Values> values = averages(in.cols.closes, std::span<const Period>(periods, count));
  SeriesList out;
  for (std::size_t j = 0; j < count; ++j)
    out.push_back(kind_line(in, fmt::format("{}{}", prefix, periods[j]), colors[j], 1, std::move(values[j])));
  return out;
}

// max(volume, 1): NaN, zero and small volumes weigh 1.
double volume_weight(double v) { return v > 1.0 ? v : 1.0; }

// Sum of x[j] * weights[k] over each window of the weights' length, divided by total.
template <class V>
[[gnu::always_inline]] inline void alma_windows_body(const double* x, std::size_t len, std::size_t n,
                                                     const double* weights, double total, double* out) {
  sum_windows<V, 4>(
      n - 1, len, n, [](auto zero, std::size_t) { return zero; },
      [&](auto& acc, std::size_t j, std::size_t k) { acc += simd::load(x + j, acc) * simd::splat(weights[k], acc); },
      [&](std::size_t i, auto acc) { simd::store(out + i, acc / total); });
}

QUORVEL_KERNEL_VERSIONS(alma_windows,
                        (const double* x, std::size_t len, std::size_t n, const double* weights, double total,
                         double* out),
                        (x, len, n, weights, total, out))

// KAMA from bar n + 1 on, seeded with `kama`. The volatility of the window ending at i is
// the sum of steps[j] = |close[j] - close[j-1]| over its n steps, oldest first, afresh per
// window. The chain runs eight bars at a time; the steps two batches ahead and the sums of
// the next batch are worked out while it runs through this one, so they cost the chain
// nothing: on it, a subtraction, a product and a sum per bar.
template <class V>
[[gnu::always_inline]] inline void kama_chain_body(const double* c, double* steps, std::size_t len, std::size_t n,
                                                   double fast_sc, double slow_sc, double kama, double* out) {
  constexpr std::size_t W = simd::kWidth<V>, U = W < 8 ? 8 / W : 1, B = U * W;
  const auto bar = [&](std::size_t i, double vol) {
    const double change = c[i] - c[i - n];
    const double er = vol > 1e-12 ? std::fabs(change) / vol : 0.0;
    const double s = er * (fast_sc - slow_sc) + slow_sc;
    out[i] = kama = kama + (s * s) * (c[i] - kama);
  };
  std::size_t filled = 2;  // steps[j] is set for 2 <= j < filled
  const auto fill_to = [&](std::size_t to) {
    to = std::min(to, len);
    if (to <= filled) return;
    simd::map_lanes<V>(filled, to, steps, [&](auto zero, std::size_t j) {
      return simd::abs(simd::load(c + j, zero) - simd::load(c + j - 1, zero));
    });
    filled = to;
  };
  const auto sums = [&](std::size_t at, double* lanes) {
    V vol[U] = {};
    const std::size_t first = at + 1 - n;
    for (std::size_t k = 0; k < n; ++k)
#pragma GCC unroll 4
      for (std::size_t u = 0; u < U; ++u) vol[u] += simd::load(steps + first + k + u * W, vol[u]);
#pragma GCC unroll 4
    for (std::size_t u = 0; u < U; ++u) simd::store(lanes + u * W, vol[u]);
  };
  std::size_t i = n + 1;
  double lanes[2][B];
  fill_to(i + 3 * B);
  if (i + B <= len) sums(i, lanes[0]);
  for (std::size_t at = 0; i + B <= len; i += B, at ^= 1) {
    fill_to(i + 4 * B);
    if (i + 2 * B <= len) sums(i + B, lanes[at ^ 1]);
#pragma GCC unroll 16
    for (std::size_t l = 0; l < B; ++l) bar(i + l, lanes[at][l]);
  }
  fill_to(len);
  for (; i < len; ++i) {
    double vol = 0;
    for (std::size_t k = 0; k < n; ++k) vol += steps[i + 1 - n + k];
    bar(i, vol);
  }
}

QUORVEL_KERNEL_VERSIONS(kama_chain,
                        (const double* c, double* steps, std::size_t len, std::size_t n, double fast_sc, double slow_sc,
                         double kama, double* out),
                        (c, steps, len, n, fast_sc, slow_sc, kama, out))

// (sum of x * w) / (sum of w) over each window of n.
template <class V>
[[gnu::always_inline]] inline void weighted_mean_windows_body(const double* x, const double* w, std::size_t len,
                                                              std::size_t n, double* out) {
  sum_windows<V, 2>(
      n - 1, len, n,
      [](auto zero, std::size_t) {
        return Sums2<decltype(zero)>{zero, zero};
      },
      [&](auto& s, std::size_t j, std::size_t) {
        const auto wj = simd::load(w + j, s.b);
        s.a += simd::load(x + j, s.a) * wj;
        s.b += wj;
      },
      [&](std::size_t i, const auto& s) { simd::store(out + i, s.a / s.b); });
}

QUORVEL_KERNEL_VERSIONS(weighted_mean_windows,
                        (const double* x, const double* w, std::size_t len, std::size_t n, double* out),
                        (x, w, len, n, out))

}  // namespace

Values hma_values(ValuesView closes, Period p) {
  const Period half = p / 2;
  const double root = std::round(std::sqrt(static_cast<double>(p)));
  const Period s = root < 1.0 ? 1 : static_cast<Period>(root);  // at most 2^32
  return wma(dema_combine(wma(closes, half), wma(closes, p)), s);
}

Values dema_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  if (n == 0) return nan_values(len);
  Values out(len);
  EmaStep e1(n), e2(n);
  for (std::size_t i = 0; i < len; ++i) {
    const double a = e1.step(closes[i]);
    out[i] = (a + a) - e2.step(a);
  }
  return out;
}

Values tema_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  if (n == 0) return nan_values(len);
  Values out(len);
  EmaStep e1(n), e2(n), e3(n);
  for (std::size_t i = 0; i < len; ++i) {
    const double a = e1.step(closes[i]);
    const double b = e2.step(a);
    out[i] = ((3.0 * a) - (3.0 * b)) + e3.step(b);
  }
  return out;
}

Values alma_values(ValuesView closes, Period w, double offset, double sigma) {
  const std::size_t len = closes.size();
  Values out = nan_values(len);
  if (window_too_long(w, len)) return out;  // before any per-window allocation
  const double m = offset * static_cast<double>(w - 1);
  const double s = static_cast<double>(w) / sigma;
  Values weights(w);
  double total = 0;
  for (Period k = 0; k < w; ++k) {
    const double d = static_cast<double>(k) - m;
    weights[k] = std::exp((-d * d) / ((s + s) * s));
    total += weights[k];
  }
  alma_windows(closes.data(), len, w, weights.data(), total, out.data());
  return out;
}

Values kama_values(ValuesView closes, Period n, Period fast, Period slow) {
  const std::size_t len = closes.size();
  if (len <= n) return nan_values(len);
  const double fast_sc = 2.0 / (static_cast<double>(fast) + 1.0);
  const double slow_sc = 2.0 / (static_cast<double>(slow) + 1.0);
  Values out(len);
  for (std::size_t i = 0; i < n; ++i) out[i] = kNaN;
  out[n] = closes[n];
  Values steps(len);
  kama_chain(closes.data(), steps.data(), len, n, fast_sc, slow_sc, closes[n], out.data());
  return out;
}

Values vwma_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  Values weights(len);
  for (std::size_t j = 0; j < len; ++j) weights[j] = volume_weight(bars.volumes[j]);
  weighted_mean_windows(bars.closes.data(), weights.data(), len, n, out.data());
  return out;
}

Values vwap_values(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values out(len);
  double pv = 0, v = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const double tp = ((bars.highs[i] + bars.lows[i]) + bars.closes[i]) / 3.0;
    const double w = volume_weight(bars.volumes[i]);
    pv += tp * w;
    v += w;
    out[i] = pv / v;
  }
  return out;
}

SeriesList ma_kind(const KindInput& in) { return average_lines(in, kMaKeys, "MA", sma_each); }
SeriesList ema_kind(const KindInput& in) { return average_lines(in, kEmaKeys, "EMA", ema_each); }

SeriesList wma_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("WMA({})", p), "#38bdf8", wma(in.cols.closes, p));
}

SeriesList hma_kind(const KindInput& in) {
  const Period p = std::max<Period>(int_param(in.params, "period", 20), 2);
  return one_line(in, fmt::format("HMA({})", p), "#a855f7", hma_values(in.cols.closes, p));
}

SeriesList smma_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  return one_line(in, fmt::format("SMMA({})", p), "#2962ff", smma(in.cols.closes, p));
}

SeriesList dema_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("DEMA({})", p), "#f59e0b", dema_values(in.cols.closes, p));
}

SeriesList tema_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("TEMA({})", p), "#ec4899", tema_values(in.cols.closes, p));
}

SeriesList alma_kind(const KindInput& in) {
  const Period w = std::max<Period>(int_param(in.params, "window", 9), 2);
  const double offset = float_param(in.params, "offset", 0.85);
  double sigma = float_param(in.params, "sigma", 6.0);
  if (!(sigma >= 0.1)) sigma = 0.1;
  return one_line(in, fmt::format("ALMA({})", w), "#06b6d4", alma_values(in.cols.closes, w, offset, sigma));
}

SeriesList kama_kind(const KindInput& in) {
  const Period n = int_param(in.params, "period", 10);
  const Period fast = int_param(in.params, "fast", 2);
  const Period slow = std::max(int_param(in.params, "slow", 30), saturating_add(fast, 1));
  return one_line(in, fmt::format("KAMA({})", n), "#06b6d4", kama_values(in.cols.closes, n, fast, slow));
}

SeriesList vwma_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("VWMA({})", p), "#22c55e", vwma_values(in.cols, p));
}

SeriesList vwap_kind(const KindInput& in) { return one_line(in, "VWAP", "#a855f7", vwap_values(in.cols)); }

}  // namespace quorvel::indicators
