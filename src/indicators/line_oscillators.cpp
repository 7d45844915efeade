#include "indicators/line_oscillators.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <iterator>
#include <utility>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {
namespace {

// Position of x between lo and hi in percent; 50 when the window is flat (or has no
// extremes).
double stochastic_position(double x, double hi, double lo) { return hi > lo ? ((x - lo) / (hi - lo)) * 100.0 : 50.0; }

// stochastic_position and its Williams form for the bars from `first` on, eight at a time.
template <class V>
[[gnu::always_inline]] inline void stochastic_positions_body(const double* c, const double* hi, const double* lo,
                                                             std::size_t first, std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto h = simd::load(hi + i, zero), l = simd::load(lo + i, zero);
    const auto at = ((simd::load(c + i, zero) - l) / (h - l)) * 100.0;
    return h > l ? at : simd::splat(50.0, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(stochastic_positions,
                        (const double* c, const double* hi, const double* lo, std::size_t first, std::size_t len,
                         double* out),
                        (c, hi, lo, first, len, out))

template <class V>
[[gnu::always_inline]] inline void willr_positions_body(const double* c, const double* hi, const double* lo,
                                                        std::size_t first, std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto h = simd::load(hi + i, zero), l = simd::load(lo + i, zero);
    const auto at = ((h - simd::load(c + i, zero)) * -100.0) / (h - l);
    return h > l ? at : simd::splat(-50.0, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(willr_positions,
                        (const double* c, const double* hi, const double* lo, std::size_t first, std::size_t len,
                         double* out),
                        (c, hi, lo, first, len, out))

// The RSI's position within its window's extremes from `first` on, as stochastic_position,
// and 50 where the window is flat: an RSI that is flat in exact arithmetic still wobbles
// in its last bits (spread_above_noise).
template <class V>
[[gnu::always_inline]] inline void rsi_positions_body(const double* r, const double* hi, const double* lo,
                                                      std::size_t first, std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto h = simd::load(hi + i, zero), l = simd::load(lo + i, zero);
    const auto spread = h - l, scale = simd::max(simd::abs(h), simd::abs(l));
    const auto at = ((simd::load(r + i, zero) - l) / spread) * 100.0;
    return (spread > kFlatShare * scale) & (scale > 0.0) & (h > l) ? at : simd::splat(50.0, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(rsi_positions,
                        (const double* r, const double* hi, const double* lo, std::size_t first, std::size_t len,
                         double* out),
                        (r, hi, lo, first, len, out))

SeriesList two_line_series(const KindInput& in, TwoLines l, std::string_view label1, std::string_view label2) {
  SeriesList out;
  out.push_back(kind_line(in, std::string(label1), "#2962ff", 1, std::move(l.first)));
  out.push_back(kind_line(in, std::string(label2), "#f59e0b", 1, std::move(l.second)));
  return out;
}

}  // namespace

TwoLines stoch_lines(const PriceColumns& bars, Period k, Period smooth, Period d) {
  const std::size_t len = bars.size();
  Values raw = nan_lead(len, k - 1);
  if (!window_too_long(k, len)) {
    const Values hi = window_highest(bars.highs, k);
    const Values lo = window_lowest(bars.lows, k);
    stochastic_positions(bars.closes.data(), hi.data(), lo.data(), k - 1, len, raw.data());
  }
  auto [pk, pd] = sma_and_its_sma(raw, smooth, d);
  return {std::move(pk), std::move(pd)};
}

TwoLines stoch_rsi_lines(ValuesView closes, Period rsi_period, Period stoch_period, Period k, Period d) {
  const Values r = rsi_wilder(closes, rsi_period);
  const std::size_t len = r.size();
  Values raw = nan_values(len);
  if (!window_too_long(stoch_period, len)) {
    // Without a gap after the warm-up, every window from the first full one on is whole,
    // and the extremes of those windows are all that is read.
    std::size_t first = 0, gaps = 0;
    while (first < len && std::isnan(r[first])) ++first;
    for (std::size_t j = first; j < len; ++j) gaps += std::isnan(r[j]);
    if (gaps == 0 && !window_too_long(stoch_period, len - first)) {
      const ValuesView whole = ValuesView(r).subspan(first);
      const Values hi = window_highest(whole, stoch_period);
      const Values lo = window_lowest(whole, stoch_period);
      rsi_positions(whole.data(), hi.data(), lo.data(), stoch_period - 1, whole.size(), raw.data() + first);
      auto [sk, sd] = sma_and_its_sma(raw, k, d);
      return {std::move(sk), std::move(sd)};
    }
    const Values hi = window_highest(r, stoch_period);
    const Values lo = window_lowest(r, stoch_period);
    std::size_t missing = 0;  // NaN values of r in the window
    for (std::size_t i = 0; i < len; ++i) {
      missing += std::isnan(r[i]);
      if (i >= stoch_period) missing -= std::isnan(r[i - stoch_period]);
      if (i + 1 < stoch_period || missing != 0) continue;
      // An RSI that is flat in exact arithmetic still wobbles in its last bits.
      const bool flat = !spread_above_noise(hi[i] - lo[i], std::max(std::fabs(hi[i]), std::fabs(lo[i])));
      raw[i] = flat ? 50.0 : stochastic_position(r[i], hi[i], lo[i]);
    }
  }
  auto [sk, sd] = sma_and_its_sma(raw, k, d);
  return {std::move(sk), std::move(sd)};
}

ThreeLines kdj_lines(const PriceColumns& bars, Period n, double m1, double m2) {
  const std::size_t len = bars.size();
  ThreeLines out{nan_lead(len, n - 1), nan_lead(len, n - 1), nan_lead(len, n - 1)};
  if (window_too_long(n, len)) return out;
  if (!(m1 >= 1.0)) m1 = 1.0;
  if (!(m2 >= 1.0)) m2 = 1.0;
  const Values hi = window_highest(bars.highs, n);
  const Values lo = window_lowest(bars.lows, n);
  double kp = 50, dp = 50;
  for (std::size_t i = n - 1; i < len; ++i) {
    const double rsv = stochastic_position(bars.closes[i], hi[i], lo[i]);
    const double k = (kp * (m1 - 1.0) + rsv) / m1;
    const double d = (dp * (m2 - 1.0) + k) / m2;
    out.first[i] = k;
    out.second[i] = d;
    out.third[i] = 3.0 * k - 2.0 * d;
    kp = k;
    dp = d;
  }
  return out;
}

Values willr_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_lead(len, n - 1);
  if (window_too_long(n, len)) return out;
  const Values hi = window_highest(bars.highs, n);
  const Values lo = window_lowest(bars.lows, n);
  willr_positions(bars.closes.data(), hi.data(), lo.data(), n - 1, len, out.data());
  return out;
}

namespace {

// CCI from bar n - 1 on, written over the averages `ma` (sma(tp, n)); ahead as in
// sum_windows.
template <class V>
[[gnu::always_inline]] inline void cci_windows_of(const double* tp, std::size_t len, std::size_t n, double* ma,
                                                  auto ahead) {
  const double nd = static_cast<double>(n);
  // sum_abs_deviation of each window against this bar's average, side by side, and the
  // window's largest magnitude; emit overwrites ma[i] only after init(i) has read it.
  // The carried average of a flat window keeps a residue, so a mean deviation within
  // rounding noise of the window's scale gives no value.
  sum_windows<V, 2>(
      n - 1, len, n,
      [&](auto zero, std::size_t i) {
        return Sums3<decltype(zero)>{simd::load(ma + i, zero), zero, zero};
      },
      [&](auto& s, std::size_t j, std::size_t) {
        const auto t = simd::load(tp + j, s.a);
        s.b += simd::abs(t - s.a);
        s.c = simd::max(s.c, simd::abs(t));
      },
      [&](std::size_t i, const auto& s) {
        each_lane(
            i,
            [&](std::size_t at, double mean, double sum, double scale) {
              const double md = sum / nd;
              ma[at] = spread_above_noise(md, scale) ? (tp[at] - mean) / (0.015 * md) : kNaN;
            },
            s.a, s.b, s.c);
      },
      ahead);
}

template <class V>
[[gnu::always_inline]] inline void cci_windows_body(const double* tp, std::size_t len, std::size_t n, double* ma) {
  cci_windows_of<V>(tp, len, n, ma, NothingAhead{});
}

QUORVEL_KERNEL_VERSIONS(cci_windows, (const double* tp, std::size_t len, std::size_t n, double* ma), (tp, len, n, ma))

// cci_windows with sma's carried sum of tp worked out beside the windows, a batch ahead of
// those that read it: *carry answers the sum after the last bar, NaN when tp held a gap
// (and then the result is not CCI's).
template <class V>
[[gnu::always_inline]] inline void cci_carrying_sma_body(const double* tp, std::size_t len, std::size_t n, double* ma,
                                                         double* carry) {
  const double nd = static_cast<double>(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += tp[i];
  ma[n - 1] = sum / nd;
  std::size_t next = n;  // the next average to work out
  const auto step_to = [&](std::size_t e) {
    for (e = std::min(e + 1, len); next < e; ++next) {
      sum = (sum + tp[next]) - tp[next - n];
      ma[next] = sum / nd;
    }
  };
  step_to(n - 1 + 64);  // the first batch's averages (a batch is at most 16 windows)
  cci_windows_of<V>(tp, len, n, ma, [&](std::size_t e) { step_to(e); });
  step_to(len);
  *carry = sum;
}

QUORVEL_KERNEL_VERSIONS(cci_carrying_sma, (const double* tp, std::size_t len, std::size_t n, double* ma, double* carry),
                        (tp, len, n, ma, carry))

}  // namespace

Values cci_values(const PriceColumns& bars, Period n) {
  const Values tp = typical_price(bars);
  const std::size_t len = tp.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values ma = nan_lead(len, n - 1);
  double carried = 0;
  cci_carrying_sma(tp.data(), len, n, ma.data(), &carried);
  if (!std::isnan(carried)) return ma;
  // A missing value: sma passes over the gaps.
  ma = sma(tp, n);
  cci_windows(tp.data(), len, n, ma.data());
  return ma;
}

namespace {

template <class V>
[[gnu::always_inline]] inline void mom_lanes_body(const double* c, std::size_t len, std::size_t n, double* out) {
  simd::map_lanes<V>(n, len, out,
                     [&](auto zero, std::size_t i) { return simd::load(c + i, zero) - simd::load(c + i - n, zero); });
}

QUORVEL_KERNEL_VERSIONS(mom_lanes, (const double* c, std::size_t len, std::size_t n, double* out), (c, len, n, out))

template <class V>
[[gnu::always_inline]] inline void roc_lanes_body(const double* c, std::size_t len, std::size_t n, double* out) {
  simd::map_lanes<V>(n, len, out, [&](auto zero, std::size_t i) {
    const auto prev = simd::load(c + i - n, zero);
    const auto roc = ((simd::load(c + i, zero) - prev) / prev) * 100.0;
    return prev != 0.0 ? roc : simd::splat(kNaN, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(roc_lanes, (const double* c, std::size_t len, std::size_t n, double* out), (c, len, n, out))

}  // namespace

Values mom_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  if (n >= len) return nan_values(len);
  Values out(len);
  for (std::size_t i = 0; i < n; ++i) out[i] = kNaN;
  mom_lanes(closes.data(), len, n, out.data());
  return out;
}

Values roc_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  if (n >= len) return nan_values(len);
  Values out(len);
  for (std::size_t i = 0; i < n; ++i) out[i] = kNaN;
  roc_lanes(closes.data(), len, n, out.data());
  return out;
}

TwoLines psy_lines(ValuesView closes, Period n, Period ma) {
  const std::size_t len = closes.size();
  Values psy = nan_lead(len, n);
  if (n < len) {
    const double nd = static_cast<double>(n);
    // Rising closes among the window's n steps j = i - n + 1 ... i, counted as it slides.
    std::size_t rising = 0;
    for (std::size_t j = 1; j < len; ++j) {
      rising += closes[j] > closes[j - 1];
      if (j > n) rising -= closes[j - n] > closes[j - n - 1];
      if (j >= n) psy[j] = (static_cast<double>(rising) / nd) * 100.0;
    }
  }
  Values psyma = sma(psy, ma);
  return {std::move(psy), std::move(psyma)};
}

namespace {

// For each start s in [first, last) (rounded up to whole batches, whose extra results
// are never read): the sums of a and of b from element s on, element by element, and
// out[q][s + n[q] - 1] = (sum of a) / (sum of b) once n[q] elements are in, for the
// window lengths n[0] <= n[1] <= n[2]. A window of n[q] summed from its oldest element
// is the first n[q] additions of any longer window starting there, so one pass of the
// longest serves all three. a and b hold n[2] + kUoPad elements past last - 1, out[q]
// as many.
// Predictive commoning would carry each vector's loads over to the next step, through the
// stack when sixteen registers are too few.
#pragma GCC push_options
#pragma GCC optimize("no-predictive-commoning")
constexpr std::size_t kUoPad = 32;
template <class V>
[[gnu::always_inline]] inline void ratio_chains_body(const double* a, const double* b, std::size_t first,
                                                     std::size_t last, const std::size_t* n, double* const* out) {
  constexpr std::size_t W = simd::kWidth<V>, U = 4;
  static_assert(U * W <= kUoPad);
  for (std::size_t s = first; s < last; s += U * W) {
    V sa[U], sb[U];
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) sa[u] = sb[u] = V{};
    std::size_t k = 0;
    for (std::size_t q = 0; q < 3; ++q) {
      for (; k < n[q]; ++k)
#pragma GCC unroll 8
        for (std::size_t u = 0; u < U; ++u) {
          sa[u] += simd::load(a + s + u * W + k, V{});
          sb[u] += simd::load(b + s + u * W + k, V{});
        }
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) simd::store(out[q] + s + u * W + n[q] - 1, sa[u] / sb[u]);
    }
  }
}

// Buying pressure close - min(low, prev close) and true range max(high, prev close) -
// min(low, prev close) (at least 1e-12) of the bars k in [first, last) of h, l, c, the
// minimum and maximum passing over NaN as nan_min and nan_max do, lane by lane.
template <class V>
[[gnu::always_inline]] inline void pressures_body(const double* h, const double* l, const double* c, std::size_t first,
                                                  std::size_t last, double* bp, double* tr) {
  simd::map_lanes<V>(first, last, bp, [&](auto zero, std::size_t k) {
    const auto hi = simd::load(h + k, zero), lo = simd::load(l + k, zero), pc = simd::load(c + k - 1, zero);
    const auto low_or_pc = pc != pc ? lo : (pc < lo ? pc : lo);
    const auto high_or_pc = pc != pc ? hi : (hi < pc ? pc : hi);
    const auto tl = lo != lo ? pc : low_or_pc, th = hi != hi ? pc : high_or_pc;
    const auto range = th - tl;
    simd::store(tr + k, range >= 1e-12 ? range : simd::splat(1e-12, zero));
    return simd::load(c + k, zero) - tl;
  });
}

QUORVEL_KERNEL_VERSIONS(pressures,
                        (const double* h, const double* l, const double* c, std::size_t first, std::size_t last,
                         double* bp, double* tr),
                        (h, l, c, first, last, bp, tr))

QUORVEL_KERNEL_VERSIONS(ratio_chains,
                        (const double* a, const double* b, std::size_t first, std::size_t last, const std::size_t* n,
                         double* const* out),
                        (a, b, first, last, n, out))
#pragma GCC pop_options

}  // namespace

Values uo_values(const PriceColumns& bars, Period p1, Period p2, Period p3) {
  const std::size_t len = bars.size();
  const Period longest = std::max({p1, p2, p3});
  if (longest >= len) return nan_values(len);
  Values out = nan_lead(len, longest);
  // a_p: sum of bp / sum of tr over the p bars ending at each bar from `longest` on; a
  // block of bars at a time, with the buying pressure and true range of the block's bars
  // and of the `longest` bars before them in buffers of their own (zeros past the block),
  // so that these and the three ratios stay in the cache.
  constexpr std::size_t kBlock = 1024;
  const std::size_t room = std::min<std::size_t>(len, longest + kBlock) + longest + kUoPad;
  Values bp(room, 0.0), tr(room, 0.0);
  // a_p[longest + k] belongs to bar b + k of the block at b.
  Values a1(room), a2(room), a3(room);
  std::pair<std::size_t, double*> by_length[] = {{p1, a1.data()}, {p2, a2.data()}, {p3, a3.data()}};
  std::sort(std::begin(by_length), std::end(by_length), [](const auto& x, const auto& y) { return x.first < y.first; });
  const std::size_t lengths[] = {by_length[0].first, by_length[1].first, by_length[2].first};
  double* const ratios[] = {by_length[0].second, by_length[1].second, by_length[2].second};
  for (std::size_t b = longest; b < len; b += kBlock) {
    const std::size_t end = std::min(len, b + kBlock), from = b - longest;  // bp[0] is bar `from`'s
    if (from == 0) bp[0] = tr[0] = 0;                                       // bar 0's are never in a window
    pressures(bars.highs.data() + from, bars.lows.data() + from, bars.closes.data() + from, from == 0 ? 1 : 0,
              end - from, bp.data(), tr.data());
    std::fill(bp.begin() + static_cast<std::ptrdiff_t>(end - from), bp.end(), 0.0);
    std::fill(tr.begin() + static_cast<std::ptrdiff_t>(end - from), tr.end(), 0.0);
    // Windows ending at the block's bars start from longest + 1 - p on.
    ratio_chains(bp.data(), tr.data(), longest + 1 - lengths[2], end - from + 1 - lengths[0], lengths, ratios);
    for (std::size_t i = b; i < end; ++i) {
      const std::size_t k = i - from;
      out[i] = (a3[k] + (2.0 * a2[k] + 4.0 * a1[k])) * 100.0 / 7.0;
    }
  }
  return out;
}

Values trix_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  if (n == 0 || len == 0) return nan_values(len);
  // ema(ema(ema(log_clamped))) a block of bars at a time: the logarithms first (calls,
  // which would push the averages out of the registers), then the three averages a bar
  // at a time, so that their chains overlap; no array is made for the inner averages.
  Values out(len);
  EmaStep e1(n), e2(n), e3(n);
  double prev = kNaN;
  constexpr std::size_t kBlock = 256;
  double logs[kBlock];
  for (std::size_t b = 0; b < len; b += kBlock) {
    const std::size_t m = std::min(kBlock, len - b);
    for (std::size_t k = 0; k < m; ++k) {
      const double v = closes[b + k];
      logs[k] = std::log(v > 1e-9 ? v : 1e-9);
    }
    for (std::size_t k = 0; k < m; ++k) {
      const double e = e3.step(e2.step(e1.step(logs[k])));
      out[b + k] = (e - prev) * 10000.0;
      prev = e;
    }
  }
  out[0] = kNaN;
  return out;
}

SeriesList rsi_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  return one_line(in, fmt::format("RSI({})", p), "#a855f7", rsi_wilder(in.cols.closes, p));
}

SeriesList stoch_kind(const KindInput& in) {
  const Period k = int_param(in.params, "k", 14);
  const Period smooth = int_param(in.params, "smooth", 3);
  const Period d = int_param(in.params, "d", 3);
  return two_line_series(in, stoch_lines(in.cols, k, smooth, d), "%K", "%D");
}

SeriesList stoch_rsi_kind(const KindInput& in) {
  const Period rp = int_param(in.params, "rsiPeriod", 14);
  const Period sp = int_param(in.params, "stochPeriod", 14);
  const Period k = int_param(in.params, "k", 3);
  const Period d = int_param(in.params, "d", 3);
  return two_line_series(in, stoch_rsi_lines(in.cols.closes, rp, sp, k, d), "StochRSI K", "StochRSI D");
}

SeriesList kdj_kind(const KindInput& in) {
  const Period n = int_param(in.params, "n", 9);
  const double m1 = price_factor_param(in.params, "m1", 3.0);
  const double m2 = price_factor_param(in.params, "m2", 3.0);
  ThreeLines l = kdj_lines(in.cols, n, m1, m2);
  SeriesList out;
  out.push_back(kind_line(in, "K", "#2962ff", 1, std::move(l.first)));
  out.push_back(kind_line(in, "D", "#f59e0b", 1, std::move(l.second)));
  out.push_back(kind_line(in, "J", "#a855f7", 1, std::move(l.third)));
  return out;
}

SeriesList willr_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  return one_line(in, fmt::format("WR({})", p), "#ec4899", willr_values(in.cols, p));
}

SeriesList cci_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("CCI({})", p), "#38bdf8", cci_values(in.cols, p));
}

SeriesList mom_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 10);
  return one_line(in, fmt::format("MOM({})", p), "#2962ff", mom_values(in.cols.closes, p));
}

SeriesList roc_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 12);
  return one_line(in, fmt::format("ROC({})", p), "#22c55e", roc_values(in.cols.closes, p));
}

SeriesList bias_kind(const KindInput& in) {
  const Period p[] = {int_param(in.params, "p1", 6), int_param(in.params, "p2", 12), int_param(in.params, "p3", 24)};
  constexpr std::string_view colors[] = {"#f59e0b", "#2962ff", "#a855f7"};
  const std::vector<Values> bias = bias_each(in.cols.closes, p);
  SeriesList out;
  for (int k = 0; k < 3; ++k) out.push_back(kind_line(in, fmt::format("BIAS{}", p[k]), colors[k], 1, bias[k]));
  return out;
}

SeriesList psy_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 12);
  const Period ma = int_param(in.params, "ma", 6);
  TwoLines l = psy_lines(in.cols.closes, p, ma);
  SeriesList out;
  out.push_back(kind_line(in, fmt::format("PSY({})", p), "#2962ff", 2, std::move(l.first)));
  out.push_back(kind_line(in, fmt::format("PSYMA({})", ma), "#f59e0b", 1, std::move(l.second)));
  return out;
}

SeriesList uo_kind(const KindInput& in) {
  const Period p1 = int_param(in.params, "p1", 7);
  const Period p2 = int_param(in.params, "p2", 14);
  const Period p3 = int_param(in.params, "p3", 28);
  return one_line(in, fmt::format("UO({},{},{})", p1, p2, p3), "#a855f7", uo_values(in.cols, p1, p2, p3));
}

SeriesList trix_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 15);
  return one_line(in, fmt::format("TRIX({})", p), "#a855f7", trix_values(in.cols.closes, p));
}

}  // namespace quorvel::indicators
