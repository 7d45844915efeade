#include "indicators/volume_trend.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <type_traits>
#include <utility>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/keep_best.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {
namespace {

// Share of the bar's range by which the close sits above the middle, times the volume;
// 0 for a bar without a positive range.
double money_flow_volume(const PriceColumns& b, std::size_t i) {
  const double h = b.highs[i], l = b.lows[i], c = b.closes[i];
  const double range = h - l;
  return range > 0 ? ((c - l) - (h - c)) / range * b.volumes[i] : 0.0;
}

// x = (x / d) * 100 for the elements [first, len).
template <class V>
[[gnu::always_inline]] inline void percent_of_body(double* x, std::size_t first, std::size_t len, double d) {
  simd::map_lanes<V>(first, len, x, [&](auto zero, std::size_t i) { return (simd::load(x + i, zero) / d) * 100.0; });
}

QUORVEL_KERNEL_VERSIONS(percent_of, (double* x, std::size_t first, std::size_t len, double d), (x, first, len, d))

// The sums of a and of b (and c) over the n elements ending at each i from first_end on,
// handed to emit(i, sums) with lanes of the type the sums have.
template <class V, class Emit>
[[gnu::always_inline]] inline void two_sums(const double* a, const double* b, std::size_t len, std::size_t n,
                                            std::size_t first_end, Emit emit) {
  sum_windows<V, 2>(
      first_end, len, n,
      [](auto zero, std::size_t) {
        return Sums2<decltype(zero)>{zero, zero};
      },
      [&](auto& s, std::size_t j, std::size_t) {
        s.a += simd::load(a + j, s.a);
        s.b += simd::load(b + j, s.b);
      },
      emit);
}

template <class V>
[[gnu::always_inline]] inline void cmf_windows_body(const double* volumes, const double* flow, std::size_t len,
                                                    std::size_t n, double* out) {
  two_sums<V>(volumes, flow, len, n, n - 1, [&](std::size_t i, const auto& s) {
    const auto ratio = s.b / s.a;
    simd::store(out + i, s.a > 0.0 ? ratio : simd::splat(kNaN, ratio));
  });
}

QUORVEL_KERNEL_VERSIONS(cmf_windows,
                        (const double* volumes, const double* flow, std::size_t len, std::size_t n, double* out),
                        (volumes, flow, len, n, out))

// The money flow of each bar from 1 on, as positive flow where the typical price rose
// and as negative flow where it fell (0 on the other side, and on both when unchanged).
template <class V>
[[gnu::always_inline]] inline void money_flows_body(const double* tp, const double* v, std::size_t len, double* pos,
                                                    double* neg) {
  simd::map_lanes<V>(1, len, pos, [&](auto zero, std::size_t j) {
    const auto t = simd::load(tp + j, zero), prev = simd::load(tp + j - 1, zero);
    const auto flow = simd::load(v + j, zero) * t;
    simd::store(neg + j, t < prev ? flow : zero);
    return t > prev ? flow : zero;
  });
}

QUORVEL_KERNEL_VERSIONS(money_flows, (const double* tp, const double* v, std::size_t len, double* pos, double* neg),
                        (tp, v, len, pos, neg))

template <class V>
[[gnu::always_inline]] inline void mfi_windows_body(const double* pos, const double* neg, std::size_t len,
                                                    std::size_t n, double* out) {
  two_sums<V>(pos, neg, len, n, n, [&](std::size_t i, const auto& s) {
    const auto mfi = 100.0 - 100.0 / (1.0 + s.a / s.b);
    simd::store(out + i, s.b == 0.0 ? simd::splat(100.0, mfi) : mfi);
  });
}

QUORVEL_KERNEL_VERSIONS(mfi_windows,
                        (const double* pos, const double* neg, std::size_t len, std::size_t n, double* out),
                        (pos, neg, len, n, out))

template <class V>
[[gnu::always_inline]] inline void vr_windows_body(const double* up, const double* down, const double* flat,
                                                   std::size_t len, std::size_t n, double* out) {
  sum_windows<V, 2>(
      n, len, n,
      [](auto zero, std::size_t) {
        return Sums3<decltype(zero)>{zero, zero, zero};
      },
      [&](auto& s, std::size_t j, std::size_t) {
        s.a += simd::load(up + j, s.a);
        s.b += simd::load(down + j, s.b);
        s.c += simd::load(flat + j, s.c);
      },
      [&](std::size_t i, const auto& s) {
        const auto d = s.b + s.c / 2.0;
        const auto vr = (s.a + s.c / 2.0) / d * 100.0;
        simd::store(out + i, d > 1e-12 ? vr : simd::splat(kNaN, vr));
      });
}

QUORVEL_KERNEL_VERSIONS(vr_windows,
                        (const double* up, const double* down, const double* flat, std::size_t len, std::size_t n,
                         double* out),
                        (up, down, flat, len, n, out))

template <class V>
[[gnu::always_inline]] inline void sum_each_window_body(const double* x, std::size_t len, std::size_t n, double* out) {
  sum_windows<V, 4>(
      n - 1, len, n, [](auto zero, std::size_t) { return zero; },
      [&](auto& acc, std::size_t j, std::size_t) { acc += simd::load(x + j, acc); },
      [&](std::size_t i, auto acc) { simd::store(out + i, acc); });
}

QUORVEL_KERNEL_VERSIONS(sum_each_window, (const double* x, std::size_t len, std::size_t n, double* out),
                        (x, len, n, out))

}  // namespace

IndicatorSeries volume_histogram_points(std::span<const Candle> candles, std::string_view up_color,
                                        std::string_view down_color) {
  IndicatorSeries s = empty_series("VOL", std::string(up_color), "histogram", 1);
  const std::int32_t up = add_point_color(s, fmt::format("{}99", up_color));
  const std::int32_t down = add_point_color(s, fmt::format("{}99", down_color));
  s.data.reserve(candles.size());
  for (const Candle& c : candles) s.data.push_back(SeriesPoint{c.time, c.volume, c.close >= c.open ? up : down});
  return s;
}

Values rolling_volume(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  double s = 0;
  for (std::size_t i = 0; i < len; ++i) {
    s += bars.volumes[i];
    if (i >= n) s -= bars.volumes[i - n];
    if (i + 1 >= n) out[i] = s;
  }
  return out;
}

namespace {

// out[i] = sum += step(zero, i) for i in [first, len), from sum = +0: the steps of a
// vector of bars at a time, worked out while the chain adds the previous ones, so a single
// addition per bar is on the chain. step is generic over the lane type (double, or V for
// the bars i ... i + kWidth<V> - 1).
template <class V, class Step>
[[gnu::always_inline]] inline void running_sums(std::size_t first, std::size_t len, double* out, Step step) {
  constexpr std::size_t W = simd::kWidth<V>;
  double sum = 0;
  std::size_t i = first;
  for (; i + W <= len; i += W) {
    double lanes[W];
    simd::store(lanes, step(V{}, i));
#pragma GCC unroll 8
    for (std::size_t l = 0; l < W; ++l) out[i + l] = sum += lanes[l];
  }
  for (; i < len; ++i) out[i] = sum += step(0.0, i);
}

// OBV from bar 1 on, after out[0] = 0: each bar adds +volume, -volume, or 0 for equal (or
// missing) closes. (0 - v is -v, and for a volume of +0 adding +0 or -0 to a sum that
// starts at +0 is the same: the sum is never -0.)
template <class V>
[[gnu::always_inline]] inline void obv_line_body(const double* c, const double* v, std::size_t len, double* out) {
  running_sums<V>(1, len, out, [&](auto zero, std::size_t i) {
    const auto close = simd::load(c + i, zero), prev = simd::load(c + i - 1, zero), vol = simd::load(v + i, zero);
    const auto falling = close < prev ? 0.0 - vol : zero;
    return close > prev ? vol : falling;
  });
}

QUORVEL_KERNEL_VERSIONS(obv_line, (const double* c, const double* v, std::size_t len, double* out), (c, v, len, out))

// A/D: the running sum of each bar's money flow volume, 0 without a positive range.
template <class V>
[[gnu::always_inline]] inline void ad_line_body(const double* h, const double* l, const double* c, const double* v,
                                                std::size_t len, double* out) {
  running_sums<V>(0, len, out, [&](auto zero, std::size_t i) {
    const auto hi = simd::load(h + i, zero), lo = simd::load(l + i, zero), close = simd::load(c + i, zero);
    const auto range = hi - lo;
    const auto flow = ((close - lo) - (hi - close)) / range * simd::load(v + i, zero);
    return range > 0.0 ? flow : zero;
  });
}

QUORVEL_KERNEL_VERSIONS(ad_line,
                        (const double* h, const double* l, const double* c, const double* v, std::size_t len,
                         double* out),
                        (h, l, c, v, len, out))

}  // namespace

Values obv_values(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values out(len);
  if (len == 0) return out;
  out[0] = 0;
  obv_line(bars.closes.data(), bars.volumes.data(), len, out.data());
  return out;
}

Values ad_values(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values out(len);
  ad_line(bars.highs.data(), bars.lows.data(), bars.closes.data(), bars.volumes.data(), len, out.data());
  return out;
}

Values cmf_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  // Adding the 0 of a bar without range changes no sum that starts at +0.
  Values flow(len);
  for (std::size_t i = 0; i < len; ++i) flow[i] = money_flow_volume(bars, i);
  cmf_windows(bars.volumes.data(), flow.data(), len, n, out.data());
  return out;
}

Values mfi_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (n >= len) return out;
  const Values tp = typical_price(bars);
  Values pos(len), neg(len);
  pos[0] = neg[0] = 0;
  money_flows(tp.data(), bars.volumes.data(), len, pos.data(), neg.data());
  mfi_windows(pos.data(), neg.data(), len, n, out.data());
  return out;
}

VrLines vr_lines(const PriceColumns& bars, Period n, Period ma) {
  const std::size_t len = bars.size();
  Values vr = nan_values(len);
  if (n < len) {
    Values up(len, 0.0), down(len, 0.0), flat(len, 0.0);
    for (std::size_t j = 1; j < len; ++j) {
      const double c = bars.closes[j], pc = bars.closes[j - 1];
      (c > pc ? up : c < pc ? down : flat)[j] = bars.volumes[j];
    }
    vr_windows(up.data(), down.data(), flat.data(), len, n, vr.data());
  }
  Values mavr = sma(vr, ma);
  return {std::move(vr), std::move(mavr)};
}

namespace {

// +DM and -DM from bar 1 on, and +DI, -DI (in place of the smoothed moves) and DX where
// the true range average is positive (NaN elsewhere). Their selects need the mask
// instructions of the build they run in, so the code is written into each build itself
// rather than inlined from a function built for the baseline.
#define QUORVEL_DIRECTIONAL_MOVE(T)                                       \
  {                                                                       \
    const T zero{};                                                       \
    const T up = simd::load(h + i, zero) - simd::load(h + i - 1, zero);   \
    const T down = simd::load(l + i - 1, zero) - simd::load(l + i, zero); \
    simd::store(plus + i, ((up > 0.0) & (up > down)) ? up : zero);        \
    simd::store(minus + i, ((down > up) & (down > 0.0)) ? down : zero);   \
  }
#define QUORVEL_DIRECTIONAL_INDEX(T)                                             \
  {                                                                              \
    const T zero{};                                                              \
    const T a = simd::load(atr + i, zero);                                       \
    const T p = simd::load(plus + i, zero) * 100.0 / a;                          \
    const T m = simd::load(minus + i, zero) * 100.0 / a;                         \
    const T nan = simd::splat(kNaN, zero);                                       \
    simd::store(plus + i, a > 0.0 ? p : nan);                                    \
    simd::store(minus + i, a > 0.0 ? m : nan);                                   \
    const T d = p - m;                                                           \
    const T x = (d < 0.0 ? 0.0 - d : d) * 100.0 / (p + m); /* |d|: p, m >= +0 */ \
    simd::store(dx + i, ((a > 0.0) & (p + m > 0.0)) ? x : nan);                  \
  }
#define QUORVEL_DIRECTIONAL_KERNELS(suffix, V, ...)                                                            \
  __VA_ARGS__ void directional_moves_##suffix(const double* h, const double* l, std::size_t len, double* plus, \
                                              double* minus) {                                                 \
    std::size_t i = 1;                                                                                         \
    for (; i + simd::kWidth<V> <= len; i += simd::kWidth<V>) QUORVEL_DIRECTIONAL_MOVE(V)                       \
    for (; i < len; ++i) QUORVEL_DIRECTIONAL_MOVE(double)                                                      \
  }                                                                                                            \
  __VA_ARGS__ void directional_index_##suffix(const double* atr, std::size_t len, double* plus, double* minus, \
                                              double* dx) {                                                    \
    std::size_t i = 0;                                                                                         \
    for (; i + simd::kWidth<V> <= len; i += simd::kWidth<V>) QUORVEL_DIRECTIONAL_INDEX(V)                      \
    for (; i < len; ++i) QUORVEL_DIRECTIONAL_INDEX(double)                                                     \
  }

QUORVEL_DIRECTIONAL_KERNELS(baseline, simd::V2, [[gnu::flatten, gnu::noinline]])
QUORVEL_DIRECTIONAL_KERNELS(avx2, simd::V4, [[QUORVEL_AVX2_TARGET, gnu::flatten, gnu::noinline]])
QUORVEL_DIRECTIONAL_KERNELS(avx512, simd::V8, [[QUORVEL_AVX512_TARGET, gnu::flatten, gnu::noinline]])

void directional_moves(const double* h, const double* l, std::size_t len, double* plus, double* minus) {
  switch (simd::isa_in_use()) {
    case simd::Isa::avx512: return directional_moves_avx512(h, l, len, plus, minus);
    case simd::Isa::avx2: return directional_moves_avx2(h, l, len, plus, minus);
    default: return directional_moves_baseline(h, l, len, plus, minus);
  }
}

void directional_index(const double* atr, std::size_t len, double* plus, double* minus, double* dx) {
  switch (simd::isa_in_use()) {
    case simd::Isa::avx512: return directional_index_avx512(atr, len, plus, minus, dx);
    case simd::Isa::avx2: return directional_index_avx2(atr, len, plus, minus, dx);
    default: return directional_index_baseline(atr, len, plus, minus, dx);
  }
}

// smma of the true range and of both moves, for bars whose true range is never missing
// (the moves never are): all three seed at bar n - 1 and then run side by side, three
// independent chains.
void smooth_three(const double* tr, double* plus, double* minus, std::size_t len, Period n, double* atr) {
  const double nd = static_cast<double>(n);
  const double r = 1.0 / nd, q = 1.0 - r;
  double st = 0, sp = 0, sm = 0;
  for (std::size_t i = 0; i < n; ++i) {
    st += tr[i];
    sp += plus[i];
    sm += minus[i];
    atr[i] = plus[i] = minus[i] = kNaN;
  }
  double t = atr[n - 1] = st / nd, p = plus[n - 1] = sp / nd, m = minus[n - 1] = sm / nd;
  for (std::size_t i = n; i < len; ++i) {
    atr[i] = t = (t * q) + (tr[i] * r);
    plus[i] = p = (p * q) + (plus[i] * r);
    minus[i] = m = (m * q) + (minus[i] * r);
  }
}

}  // namespace

AdxLines adx_lines(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  if (len == 0) return {{}, {}, {}};
  Values plus_dm(len), minus_dm(len);
  plus_dm[0] = minus_dm[0] = 0;
  directional_moves(bars.highs.data(), bars.lows.data(), len, plus_dm.data(), minus_dm.data());
  const Values tr = true_range(bars);
  bool gaps = false;
  for (const double t : tr) gaps |= std::isnan(t);
  AdxLines out{{}, {}, {}};
  Values atr;
  if (gaps || window_too_long(n, len)) {
    atr = smma(tr, n);
    out.plus_di = smma(plus_dm, n);
    out.minus_di = smma(minus_dm, n);
  } else {
    atr = Values(len);
    smooth_three(tr.data(), plus_dm.data(), minus_dm.data(), len, n, atr.data());
    out.plus_di = std::move(plus_dm);
    out.minus_di = std::move(minus_dm);
  }
  Values dx(len);
  directional_index(atr.data(), len, out.plus_di.data(), out.minus_di.data(), dx.data());
  out.adx = smma(dx, n);
  return out;
}

namespace {

// AROON's picks by doubling, a vector of bars at a time: the pick of the 2s bars ending at i
// is that of the s ending at i - s or of the s ending at i, the later part winning a
// tie; a window of w bars is covered by two overlapping runs of the largest power of
// two p <= w. A pick is a value with its bar index, -1 for none (NaN never is one). The
// later pick is taken when it exists and is not worse (or the earlier does not exist),
// which is the rule of a scan from the oldest bar with "not below" (or "not above"). As
// in the ADX kernels, the selects are written into each build.
#define QUORVEL_PICK_STEP(T, not_worse, out_v, out_x, ev, ex, lv, lx)                         \
  {                                                                                           \
    const T later_v = lv, later_x = lx, earlier_v = ev, earlier_x = ex;                       \
    const auto take = (later_x >= 0.0) & ((later_v not_worse earlier_v) | (earlier_x < 0.0)); \
    out_v = take ? later_v : earlier_v;                                                       \
    out_x = take ? later_x : earlier_x;                                                       \
  }
#define QUORVEL_PICK_PASS(V, not_worse, from, to, back, av, ax, bv, bx)                                         \
  {                                                                                                             \
    std::size_t i = from;                                                                                       \
    for (; i + simd::kWidth<V> <= to; i += simd::kWidth<V>) {                                                   \
      V v, x;                                                                                                   \
      QUORVEL_PICK_STEP(V, not_worse, v, x, simd::load(av + i - (back), V{}), simd::load(ax + i - (back), V{}), \
                        simd::load(av + i, V{}), simd::load(ax + i, V{}))                                       \
      simd::store(bv + i, v);                                                                                   \
      simd::store(bx + i, x);                                                                                   \
    }                                                                                                           \
    for (; i < to; ++i)                                                                                         \
      QUORVEL_PICK_STEP(double, not_worse, bv[i], bx[i], av[i - (back)], ax[i - (back)], av[i], ax[i])          \
  }
// pos[i] for i >= n: the pick's position in the window of n + 1 bars ending at i.
#define QUORVEL_PICK_KERNEL(name, V, not_worse, ...)                                                         \
  __VA_ARGS__ void name(const double* v, std::size_t len, std::size_t n, double* av, double* ax, double* bv, \
                        double* bx, double* pos) {                                                           \
    const V iota = simd::iota<V>();                                                                          \
    std::size_t f = 0;                                                                                       \
    for (; f + simd::kWidth<V> <= len; f += simd::kWidth<V>) {                                               \
      const V x = simd::load(v + f, V{});                                                                    \
      simd::store(av + f, x);                                                                                \
      simd::store(ax + f, x != x ? simd::splat(-1.0, x) : iota + static_cast<double>(f));                    \
    }                                                                                                        \
    for (; f < len; ++f) {                                                                                   \
      av[f] = v[f];                                                                                          \
      ax[f] = std::isnan(v[f]) ? -1.0 : static_cast<double>(f);                                              \
    }                                                                                                        \
    const std::size_t w = n + 1;                                                                             \
    std::size_t span = 1;                                                                                    \
    for (; 2 * span <= w; span *= 2) {                                                                       \
      for (std::size_t i = 0; i < span && i < len; ++i) {                                                    \
        bv[i] = av[i];                                                                                       \
        bx[i] = ax[i];                                                                                       \
      }                                                                                                      \
      QUORVEL_PICK_PASS(V, not_worse, span, len, span, av, ax, bv, bx)                                       \
      std::swap(av, bv);                                                                                     \
      std::swap(ax, bx);                                                                                     \
    }                                                                                                        \
    QUORVEL_PICK_PASS(V, not_worse, n, len, w - span, av, ax, bv, bx)                                        \
    /* the position within the window; a NaN first bar stays the pick */                                     \
    std::size_t i = n;                                                                                       \
    for (; i + simd::kWidth<V> <= len; i += simd::kWidth<V>) {                                               \
      const V first = simd::load(v + i - n, V{});                                                            \
      const V at = simd::load(bx + i, V{}) - (iota + static_cast<double>(i - n));                            \
      simd::store(pos + i, first != first ? V{} : at);                                                       \
    }                                                                                                        \
    for (; i < len; ++i) pos[i] = std::isnan(v[i - n]) ? 0.0 : bx[i] - static_cast<double>(i - n);           \
  }

QUORVEL_PICK_KERNEL(highest_picks_baseline, simd::V2, >=, [[gnu::flatten, gnu::noinline]])
QUORVEL_PICK_KERNEL(highest_picks_avx2, simd::V4, >=, [[QUORVEL_AVX2_TARGET, gnu::flatten, gnu::noinline]])
QUORVEL_PICK_KERNEL(highest_picks_avx512, simd::V8, >=, [[QUORVEL_AVX512_TARGET, gnu::flatten, gnu::noinline]])
QUORVEL_PICK_KERNEL(lowest_picks_baseline, simd::V2, <=, [[gnu::flatten, gnu::noinline]])
QUORVEL_PICK_KERNEL(lowest_picks_avx2, simd::V4, <=, [[QUORVEL_AVX2_TARGET, gnu::flatten, gnu::noinline]])
QUORVEL_PICK_KERNEL(lowest_picks_avx512, simd::V8, <=, [[QUORVEL_AVX512_TARGET, gnu::flatten, gnu::noinline]])

// A block of bars at a time (with the n bars before it), so that the passes stay in the
// cache; positions are counted within each window, so a block's are the whole run's.
template <class Keep>
void aroon_positions(ValuesView v, std::size_t n, double* pos) {
  const std::size_t len = v.size();
  const std::size_t block = std::max<std::size_t>(1024, n);
  const std::size_t room = std::min(len, block + n);
  Values av(room), ax(room), bv(room), bx(room), at(room);
  const bool high = std::is_same_v<Keep, KeepHighest>;
  const auto kernel = [&] {
    switch (simd::isa_in_use()) {
      case simd::Isa::avx512: return high ? highest_picks_avx512 : lowest_picks_avx512;
      case simd::Isa::avx2: return high ? highest_picks_avx2 : lowest_picks_avx2;
      default: return high ? highest_picks_baseline : lowest_picks_baseline;
    }
  }();
  for (std::size_t b = n; b < len; b += block) {
    const std::size_t m = std::min(block, len - b);
    kernel(v.data() + b - n, m + n, n, av.data(), ax.data(), bv.data(), bx.data(), at.data());
    std::copy(at.begin() + static_cast<std::ptrdiff_t>(n), at.begin() + static_cast<std::ptrdiff_t>(n + m), pos + b);
  }
}

}  // namespace

AroonLines aroon_lines(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  AroonLines out{nan_values(len), nan_values(len)};
  if (n >= len) return out;
  aroon_positions<KeepHighest>(bars.highs, n, out.up.data());
  aroon_positions<KeepLowest>(bars.lows, n, out.down.data());
  const double nd = static_cast<double>(n);
  percent_of(out.up.data(), n, len, nd);  // the divisions eight at a time
  percent_of(out.down.data(), n, len, nd);
  return out;
}

Values chop_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const Values tr = true_range(bars);
  const Values hh = window_highest(bars.highs, n);
  const Values ll = window_lowest(bars.lows, n);
  const double log_n = std::log10(static_cast<double>(n));
  Values sums(len);
  sum_each_window(tr.data(), len, n, sums.data());
  for (std::size_t i = n - 1; i < len; ++i) {
    const double s = sums[i];
    if (s > 0 && hh[i] > ll[i]) out[i] = 100.0 * std::log10(s / (hh[i] - ll[i])) / log_n;
  }
  return out;
}

SeriesList vol_kind(const KindInput& in) {
  SeriesList out;
  out.push_back(volume_histogram_points(in.bars, in.up_color, in.down_color));
  return out;
}

SeriesList vol_24h_kind(const KindInput& in) {
  const Period b = int_param(in.params, "bars", 24);
  return one_line(in, "滚动成交量", "#38bdf8", rolling_volume(in.cols, b));
}

SeriesList obv_kind(const KindInput& in) { return one_line(in, "OBV", "#a855f7", obv_values(in.cols)); }
SeriesList ad_kind(const KindInput& in) { return one_line(in, "A/D", "#06b6d4", ad_values(in.cols)); }

SeriesList cmf_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("CMF({})", p), "#22c55e", cmf_values(in.cols, p));
}

SeriesList mfi_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  return one_line(in, fmt::format("MFI({})", p), "#f59e0b", mfi_values(in.cols, p));
}

SeriesList vr_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 26);
  const Period ma = int_param(in.params, "ma", 6);
  const VrLines l = vr_lines(in.cols, p, ma);
  SeriesList out;
  out.push_back(kind_line(in, fmt::format("VR({})", p), "#06b6d4", 2, l.vr));
  out.push_back(kind_line(in, fmt::format("MAVR({})", ma), "#f59e0b", 1, l.mavr));
  return out;
}

SeriesList adx_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  const AdxLines l = adx_lines(in.cols, p);
  SeriesList out;
  out.push_back(kind_line(in, "ADX", "#f59e0b", 2, l.adx));
  out.push_back(kind_line(in, "+DI", in.up_color, 1, l.plus_di));
  out.push_back(kind_line(in, "-DI", in.down_color, 1, l.minus_di));
  return out;
}

SeriesList aroon_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  const AroonLines l = aroon_lines(in.cols, p);
  SeriesList out;
  out.push_back(kind_line(in, "Aroon Up", in.up_color, 1, l.up));
  out.push_back(kind_line(in, "Aroon Down", in.down_color, 1, l.down));
  return out;
}

SeriesList atr_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  return one_line(in, fmt::format("ATR({})", p), "#ef4444", atr_rma(in.cols, p));
}

SeriesList chop_kind(const KindInput& in) {
  const Period p = std::max<Period>(int_param(in.params, "period", 14), 2);
  return one_line(in, fmt::format("CHOP({})", p), "#f59e0b", chop_values(in.cols, p));
}

}  // namespace quorvel::indicators
