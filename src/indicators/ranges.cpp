#include "indicators/ranges.hpp"

#include "indicators/averages.hpp"

#include <algorithm>
#include "indicators/simd.hpp"

namespace quorvel::indicators {
namespace {

// RSI from the two Wilder averages, lane by lane.
template <class V>
[[gnu::always_inline]] inline void rsi_from_averages_body(const double* ag, const double* al, std::size_t first,
                                                          std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto g = simd::load(ag + i, zero), l = simd::load(al + i, zero);
    const auto rsi = 100.0 - 100.0 / (g / l + 1.0);
    const auto flat = g > 0.0 ? simd::splat(100.0, zero) : simd::splat(50.0, zero);
    return l == 0.0 ? flat : rsi;
  });
}

QUORVEL_KERNEL_VERSIONS(rsi_from_averages,
                        (const double* ag, const double* al, std::size_t first, std::size_t len, double* out),
                        (ag, al, first, len, out))

// The gain and loss of bars [from, m) of a block whose bar k is x[k]: d = x[k] - x[k - 1],
// a gain d and loss 0 when d > 0, else gain 0 and loss -d.
template <class V>
[[gnu::always_inline]] inline void gains_and_losses_body(const double* x, std::size_t from, std::size_t m,
                                                         double* gains, double* losses) {
  simd::map_lanes<V>(from, m, gains, [&](auto zero, std::size_t k) {
    const auto d = simd::load(x + k, zero) - simd::load(x + k - 1, zero);
    // 0 - d is -d but for d = +0, whose losses +0 and -0 add the same to the average
    // (which is never -0).
    simd::store(losses + k, d > 0.0 ? zero : 0.0 - d);
    return d > 0.0 ? d : zero;
  });
}

QUORVEL_KERNEL_VERSIONS(gains_and_losses,
                        (const double* x, std::size_t from, std::size_t m, double* gains, double* losses),
                        (x, from, m, gains, losses))

// rsi_wilder where no value is missing: both averages seed at bar n and then run side by
// side, two independent chains; the divisions follow a block at a time, while the block
// is still in the cache.
Values rsi_without_gaps(const double* x, std::size_t len, Period n) {
  Values out(len);
  const double nd = static_cast<double>(n);
  const double r = 1.0 / nd, q = 1.0 - r;
  double sg = 0, sl = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    const double d = x[i] - x[i - 1];
    const bool up = d > 0;
    sg += up ? d : 0.0;
    sl += up ? 0.0 : -d;
  }
  double g = sg / nd, l = sl / nd;
  for (std::size_t i = 0; i < n; ++i) out[i] = kNaN;
  // A block at a time: the gains and losses chosen eight at a time (no branch on the
  // direction), the two chains, then the divisions.
  constexpr std::size_t kBlock = 512;
  double gains[kBlock], losses[kBlock];
  out[n] = g;
  losses[0] = l;
  for (std::size_t b = n; b < len; b += kBlock) {
    const std::size_t m = std::min(kBlock, len - b);
    const std::size_t from = b == n ? 1 : 0;  // bar n is the seed
    gains_and_losses(x + b, from, m, gains, losses);
    for (std::size_t k = from; k < m; ++k) {
      g = (g * q) + (gains[k] * r);
      l = (l * q) + (losses[k] * r);
      out[b + k] = g;
      losses[k] = l;
    }
    rsi_from_averages(out.data() + b, losses, 0, m, out.data() + b);
  }
  return out;
}

// The true range of the bars [1, len): nan_max lane by lane (b when a is NaN, else
// std::max, where a NaN b keeps a). Where a = high - low is present, neither nan_max meets
// a NaN first operand, and each is one max instruction; a block with any a missing is
// done again the long way.
template <class V>
[[gnu::always_inline]] inline void true_ranges_body(const double* h, const double* l, const double* c, std::size_t len,
                                                    double* out) {
  constexpr std::size_t W = simd::kWidth<V>, kBlock = 256;
  const auto exact = [&](auto zero, std::size_t i) {
    const auto hi = simd::load(h + i, zero), lo = simd::load(l + i, zero), pc = simd::load(c + i - 1, zero);
    const auto a = hi - lo, b = simd::abs(hi - pc), d = simd::abs(lo - pc);
    const auto ab_max = a < b ? b : a;
    const auto ab = a != a ? b : ab_max;
    const auto abd_max = ab < d ? d : ab;
    return ab != ab ? d : abd_max;
  };
  for (std::size_t first = 1; first < len; first += kBlock) {
    const std::size_t end = std::min(len, first + kBlock);
    simd::Mask<V> gaps{};
    std::size_t i = first;
    for (; i + W <= end; i += W) {
      const V hi = simd::load(h + i, V{}), lo = simd::load(l + i, V{}), pc = simd::load(c + i - 1, V{});
      const V a = hi - lo, b = simd::abs(hi - pc), d = simd::abs(lo - pc);
      gaps |= a != a;
      const V ab = b > a ? b : a;
      simd::store(out + i, d > ab ? d : ab);
    }
    for (; i < end; ++i) out[i] = exact(0.0, i);
    if (!simd::all_of(gaps == 0)) simd::map_lanes<V>(first, end, out, exact);
  }
}

QUORVEL_KERNEL_VERSIONS(true_ranges, (const double* h, const double* l, const double* c, std::size_t len, double* out),
                        (h, l, c, len, out))

}  // namespace

Values true_range(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values tr(len);
  if (len == 0) return tr;
  tr[0] = bars.highs[0] - bars.lows[0];
  true_ranges(bars.highs.data(), bars.lows.data(), bars.closes.data(), len, tr.data());
  return tr;
}

Values atr_rma(const PriceColumns& bars, Period n) { return smma(true_range(bars), n); }

Values rsi_wilder(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (n < 1 || n >= len) return nan_values(len);
  bool gaps = false;
  for (const double v : values) gaps |= std::isnan(v);
  if (!gaps) return rsi_without_gaps(values.data(), len, n);
  Values out = nan_values(len);
  WilderAverage gains(n), losses(n);
  for (std::size_t i = 1; i < len; ++i) {
    const double d = values[i] - values[i - 1];
    const bool up = d > 0;
    const double ag = gains.step(up ? d : 0.0);
    const double al = losses.step(up ? 0.0 : -d);
    if (std::isnan(ag) || std::isnan(al)) continue;
    if (al == 0) out[i] = ag > 0 ? 100.0 : 50.0;
    else out[i] = 100.0 - 100.0 / (ag / al + 1.0);
  }
  return out;
}

}  // namespace quorvel::indicators
