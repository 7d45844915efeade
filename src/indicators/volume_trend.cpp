#include "indicators/volume_trend.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {
namespace {

// Share of bar i's range by which the close sits above the middle, times the volume; 0
// for a bar without a positive range. Lanes of the type of `zero` (bars i, i + 1 ...).
template <class T>
[[gnu::always_inline]] inline T money_flow_volume(T zero, const double* h, const double* l, const double* c,
                                                  const double* v, std::size_t i) {
  const T hi = simd::load(h + i, zero), lo = simd::load(l + i, zero), close = simd::load(c + i, zero);
  const T range = hi - lo;
  const T flow = ((close - lo) - (hi - close)) / range * simd::load(v + i, zero);
  return range > 0.0 ? flow : zero;
}

template <class V>
[[gnu::always_inline]] inline void money_flow_volumes_body(const double* h, const double* l, const double* c,
                                                           const double* v, std::size_t len, double* out) {
  simd::map_lanes<V>(0, len, out, [&](auto zero, std::size_t i) { return money_flow_volume(zero, h, l, c, v, i); });
}

QUORVEL_KERNEL_VERSIONS(money_flow_volumes,
                        (const double* h, const double* l, const double* c, const double* v, std::size_t len,
                         double* out),
                        (h, l, c, v, len, out))

// The sums of a and of b (and c) over the n elements ending at each i from first_end on,
// handed to emit(i, sums) with lanes of the type the sums have. Three vectors at a time
// (six on AVX2): the baseline's two would leave its additions waiting on each other.
template <class V, class Emit>
[[gnu::always_inline]] inline void two_sums(const double* a, const double* b, std::size_t len, std::size_t n,
                                            std::size_t first_end, Emit emit) {
  sum_windows<V, 3>(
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

// Predictive commoning would carry the loads of one window's lanes over to the next
// window's, through the stack once the sixteen registers of the baseline run out.
#pragma GCC push_options
#pragma GCC optimize("no-predictive-commoning")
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

// MFI from bar n on, a chunk of window ends at a time. The typical prices and money flows
// (positive where the typical price rose, negative where it fell, 0 on the other side and
// on both when unchanged) of the next chunk's bars are worked out just before this
// chunk's window sums, so that the divisions of the one overlap the additions of the
// other. tp[0], pos[0] and neg[0] are set by the caller.
template <class V>
[[gnu::always_inline]] inline void mfi_lanes_body(const double* h, const double* l, const double* c, const double* v,
                                                  std::size_t len, std::size_t n, double* tp, double* pos, double* neg,
                                                  double* out) {
  constexpr std::size_t kChunk = 24;  // whole batches of two_sums in every build
  std::size_t done = 1;               // tp, pos and neg are set below `done`
  const auto flows_to = [&](std::size_t to) {
    to = std::min(to, len);
    if (to <= done) return;
    simd::map_lanes<V>(done, to, tp, [&](auto zero, std::size_t j) {
      return ((simd::load(h + j, zero) + simd::load(l + j, zero)) + simd::load(c + j, zero)) / 3.0;
    });
    simd::map_lanes<V>(done, to, pos, [&](auto zero, std::size_t j) {
      const auto t = simd::load(tp + j, zero), prev = simd::load(tp + j - 1, zero);
      const auto flow = simd::load(v + j, zero) * t;
      simd::store(neg + j, t < prev ? flow : zero);
      return t > prev ? flow : zero;
    });
    done = to;
  };
  for (std::size_t first = n; first < len; first += kChunk) {
    const std::size_t end = std::min(len, first + kChunk);
    flows_to(end + kChunk);
    two_sums<V>(pos, neg, end, n, first, [&](std::size_t i, const auto& s) {
      const auto mfi = 100.0 - 100.0 / (1.0 + s.a / s.b);
      simd::store(out + i, s.b == 0.0 ? simd::splat(100.0, mfi) : mfi);
    });
  }
}

QUORVEL_KERNEL_VERSIONS(mfi_lanes,
                        (const double* h, const double* l, const double* c, const double* v, std::size_t len,
                         std::size_t n, double* tp, double* pos, double* neg, double* out),
                        (h, l, c, v, len, n, tp, pos, neg, out))
#pragma GCC pop_options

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

// Each bar's volume into the up, down or flat column from bar 1 on (flat for equal or
// NaN closes), 0 in the other two.
template <class V>
[[gnu::always_inline]] inline void volume_by_direction_body(const double* c, const double* v, std::size_t len,
                                                            double* up, double* down, double* flat) {
  simd::map_lanes<V>(1, len, up, [&](auto zero, std::size_t j) {
    const auto close = simd::load(c + j, zero), prev = simd::load(c + j - 1, zero), vol = simd::load(v + j, zero);
    const auto rising = close > prev, falling = close < prev;
    simd::store(down + j, falling ? vol : zero);
    simd::store(flat + j, rising ? zero : (falling ? zero : vol));
    return rising ? vol : zero;
  });
}

QUORVEL_KERNEL_VERSIONS(volume_by_direction,
                        (const double* c, const double* v, std::size_t len, double* up, double* down, double* flat),
                        (c, v, len, up, down, flat))

// 100 * log10(ratio) / log_n where the ratio is present, a block of bars at a time: the
// ratios (NaN where there is no value) a vector at a time, then the logarithms, calls
// that leave nothing else in the loop.
template <class V>
[[gnu::always_inline]] inline void chop_ratios_body(const double* sums, const double* hh, const double* ll,
                                                    std::size_t first, std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto s = simd::load(sums + i, zero), h = simd::load(hh + i, zero), l = simd::load(ll + i, zero);
    const auto ratio = s / (h - l);
    const auto nan = simd::splat(kNaN, zero);
    return s > 0.0 ? (h > l ? ratio : nan) : nan;
  });
}

QUORVEL_KERNEL_VERSIONS(chop_ratios,
                        (const double* sums, const double* hh, const double* ll, std::size_t first, std::size_t len,
                         double* out),
                        (sums, hh, ll, first, len, out))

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
  Values out = nan_lead(len, n - 1);  // written from bar n - 1 on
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
  running_sums<V>(0, len, out, [&](auto zero, std::size_t i) { return money_flow_volume(zero, h, l, c, v, i); });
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
  Values out = nan_lead(len, n - 1);  // all NaN when the window never fits
  if (window_too_long(n, len)) return out;
  // Adding the 0 of a bar without range changes no sum that starts at +0.
  Values flow(len);
  money_flow_volumes(bars.highs.data(), bars.lows.data(), bars.closes.data(), bars.volumes.data(), len, flow.data());
  cmf_windows(bars.volumes.data(), flow.data(), len, n, out.data());
  return out;
}

Values mfi_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_lead(len, n);
  if (n >= len) return out;
  Values tp(len), pos(len), neg(len);
  tp[0] = ((bars.highs[0] + bars.lows[0]) + bars.closes[0]) / 3.0;
  pos[0] = neg[0] = 0;
  mfi_lanes(bars.highs.data(), bars.lows.data(), bars.closes.data(), bars.volumes.data(), len, n, tp.data(), pos.data(),
            neg.data(), out.data());
  return out;
}

VrLines vr_lines(const PriceColumns& bars, Period n, Period ma) {
  const std::size_t len = bars.size();
  Values vr = nan_lead(len, n);
  if (n < len) {
    Values up(len), down(len), flat(len);
    up[0] = down[0] = flat[0] = 0;
    volume_by_direction(bars.closes.data(), bars.volumes.data(), len, up.data(), down.data(), flat.data());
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

// Windows up to this many bars are scanned whole per bar on AVX2 and AVX-512.
constexpr std::size_t kAroonScanMost = 48;

// Both AROON lines for the bars [n, len) of short windows: each vector of bars scans its
// windows from the oldest bar, a bar replacing the kept one when not worse ("not below"
// or "not above"; NaN never does), so a NaN first bar keeps position 0. The kept value
// itself is the max (min), which replaces it only when strictly better: an equal value
// compares the same. Two vectors of bars at a time, four independent chains.
template <class V>
[[gnu::always_inline]] inline void aroon_scan_body(const double* h, const double* l, std::size_t len, std::size_t n,
                                                   double* up, double* down) {
  constexpr std::size_t W = simd::kWidth<V>;
  const double nd = static_cast<double>(n);
  const auto percent = [&](auto pos) { return (pos / nd) * 100.0; };
  const auto one = [&](auto zero, std::size_t i) {
    const double* hw = h + (i - n);
    const double* lw = l + (i - n);
    auto hv = simd::load(hw, zero), lv = simd::load(lw, zero);
    auto hx = zero, lx = zero, k = zero;
    for (std::size_t j = 1; j <= n; ++j) {
      k += 1.0;
      const auto hc = simd::load(hw + j, zero), lc = simd::load(lw + j, zero);
      hx = hc >= hv ? k : hx;
      lx = lc <= lv ? k : lx;
      hv = hc > hv ? hc : hv;
      lv = lc < lv ? lc : lv;
    }
    simd::store(up + i, percent(hx));
    simd::store(down + i, percent(lx));
  };
  std::size_t i = n;
  for (; i + 2 * W <= len; i += 2 * W) {
    const double* hw = h + (i - n);
    const double* lw = l + (i - n);
    V hv0 = simd::load(hw, V{}), lv0 = simd::load(lw, V{});
    V hv1 = simd::load(hw + W, V{}), lv1 = simd::load(lw + W, V{});
    V hx0{}, lx0{}, hx1{}, lx1{}, k{};
    for (std::size_t j = 1; j <= n; ++j) {
      k += 1.0;
      const V hc0 = simd::load(hw + j, V{}), lc0 = simd::load(lw + j, V{});
      const V hc1 = simd::load(hw + W + j, V{}), lc1 = simd::load(lw + W + j, V{});
      hx0 = hc0 >= hv0 ? k : hx0;
      lx0 = lc0 <= lv0 ? k : lx0;
      hx1 = hc1 >= hv1 ? k : hx1;
      lx1 = lc1 <= lv1 ? k : lx1;
      hv0 = hc0 > hv0 ? hc0 : hv0;
      lv0 = lc0 < lv0 ? lc0 : lv0;
      hv1 = hc1 > hv1 ? hc1 : hv1;
      lv1 = lc1 < lv1 ? lc1 : lv1;
    }
    simd::store(up + i, percent(hx0));
    simd::store(down + i, percent(lx0));
    simd::store(up + i + W, percent(hx1));
    simd::store(down + i + W, percent(lx1));
  }
  for (; i + W <= len; i += W) one(V{}, i);
  for (; i < len; ++i) one(0.0, i);
}

[[QUORVEL_AVX2_TARGET, gnu::flatten, gnu::noinline]] void aroon_scan_avx2(const double* h, const double* l,
                                                                          std::size_t len, std::size_t n, double* up,
                                                                          double* down) {
  aroon_scan_body<simd::V4>(h, l, len, n, up, down);
}
[[QUORVEL_AVX512_TARGET, gnu::flatten, gnu::noinline]] void aroon_scan_avx512(const double* h, const double* l,
                                                                              std::size_t len, std::size_t n,
                                                                              double* up, double* down) {
  aroon_scan_body<simd::V8>(h, l, len, n, up, down);
}

// The pick's position in the window of x[0 ... n] scanned from its oldest bar, a bar not
// worse (by better) replacing the kept one, NaN never; 0 for a NaN first bar.
template <class Better>
double scanned_position(const double* x, std::size_t n, Better better) {
  if (std::isnan(x[0])) return 0.0;
  std::size_t kept = 0;
  for (std::size_t j = 1; j <= n; ++j)
    if (!better(x[kept], x[j]) && !std::isnan(x[j])) kept = j;
  return static_cast<double>(kept);
}

// Both AROON lines at once, highs in lane 0 and negated lows in lane 1 (the lowest with
// "not above" is the highest of the negated with "not below"; negation is exact), by
// blocks of one window's length w = n + 1 (van Herk / Gil-Werman): a window starting at
// offset o > 0 of a block is the rest of that block from o on and the start of the next
// one up to o - 1, so its pick is the later part's pick when not worse, else the earlier
// part's. Picks from each block's start run forward (a later bar not worse replaces),
// picks to its end backward (an earlier bar strictly better replaces), two blocks side by
// side, four chains. NaN counts as -inf there, which only a window whose best is -inf
// can tell apart: such a window is scanned again as it is. Three steps a bar, whatever
// the window's length.
[[gnu::noinline]] void aroon_by_blocks(const double* h, const double* l, std::size_t len, std::size_t n, double* up,
                                       double* down) {
  using simd::V2;
  const std::size_t w = n + 1;
  const double nd = static_cast<double>(n);
  constexpr std::size_t kOut = 256;  // windows of a pass, which then stays in the cache
  const std::size_t room = std::min(kOut, len - n) + n;
  const auto buffers = std::make_unique_for_overwrite<V2[]>(5 * room);
  V2 *t = buffers.get(), *fv = t + room, *fx = fv + room, *bv = fx + room, *bx = bv + room;
  const V2 low_sign = {0.0, -0.0}, minus_inf = V2{} - kInf;
  const auto forward = [&](std::size_t j, V2& v, V2& x, V2 at) {
    const V2 c = t[j];
    const auto take = c >= v;
    v = c > v ? c : v;
    x = take ? at : x;
    fv[j] = v;
    fx[j] = x;
  };
  const auto backward = [&](std::size_t j, V2& v, V2& x, V2 at) {
    const V2 c = t[j];
    const auto take = c > v;
    v = take ? c : v;
    x = take ? at : x;
    bv[j] = v;
    bx[j] = x;
  };
  for (std::size_t c0 = n; c0 < len; c0 += kOut) {
    const std::size_t outs = std::min(kOut, len - c0), m = outs + n;
    const double* hb = h + (c0 - n);
    const double* lb = l + (c0 - n);
    for (std::size_t j = 0; j < m; ++j) {
      const V2 c = reinterpret_cast<V2>(reinterpret_cast<simd::Mask<V2>>(V2{hb[j], lb[j]}) ^
                                        reinterpret_cast<simd::Mask<V2>>(low_sign));
      t[j] = c > minus_inf ? c : minus_inf;  // NaN to -inf
    }
    std::size_t bs = 0;
    for (; bs + 2 * w <= m; bs += 2 * w) {
      const std::size_t b2 = bs + w;
      V2 v1 = t[bs], x1 = V2{} + static_cast<double>(bs), v2 = t[b2], x2 = V2{} + static_cast<double>(b2);
      V2 u1 = t[b2 - 1], y1 = V2{} + static_cast<double>(b2 - 1), u2 = t[b2 + w - 1],
         y2 = V2{} + static_cast<double>(b2 + w - 1);
      fv[bs] = v1, fx[bs] = x1, fv[b2] = v2, fx[b2] = x2;
      bv[b2 - 1] = u1, bx[b2 - 1] = y1, bv[b2 + w - 1] = u2, bx[b2 + w - 1] = y2;
      V2 at = x1, back = y1;
      for (std::size_t o = 1; o < w; ++o) {
        at += 1.0;
        back -= 1.0;
        forward(bs + o, v1, x1, at);
        forward(b2 + o, v2, x2, at + static_cast<double>(w));
        backward(b2 - 1 - o, u1, y1, back);
        backward(b2 + w - 1 - o, u2, y2, back + static_cast<double>(w));
      }
    }
    for (; bs < m; bs += w) {
      const std::size_t be = std::min(bs + w, m);
      V2 v = t[bs], x = V2{} + static_cast<double>(bs), u = t[be - 1], y = V2{} + static_cast<double>(be - 1);
      fv[bs] = v, fx[bs] = x, bv[be - 1] = u, bx[be - 1] = y;
      V2 at = x, back = y;
      for (std::size_t o = 1; o < be - bs; ++o) {
        at += 1.0;
        back -= 1.0;
        forward(bs + o, v, x, at);
        backward(be - 1 - o, u, y, back);
      }
    }
    // Window k: bars k ... k + n; a NaN first bar keeps position 0.
    V2 first_at{};
    for (std::size_t k = 0; k < outs; ++k, first_at += 1.0) {
      const V2 later = fv[k + n], earlier = bv[k];
      const auto take_later = later >= earlier;
      const V2 pos = (take_later ? fx[k + n] : bx[k]) - first_at;
      const V2 first = {hb[k], lb[k]};
      const V2 at = first == first ? pos : V2{};
      V2 r = (at / nd) * 100.0;
      const auto lost = (take_later ? later : earlier) == minus_inf;
      if (__builtin_expect((lost[0] | lost[1]) != 0, 0)) {
        const V2 best = take_later ? later : earlier;
        if (best[0] == -kInf) r[0] = (scanned_position(hb + k, n, std::greater<>()) / nd) * 100.0;
        if (best[1] == -kInf) r[1] = (scanned_position(lb + k, n, std::less<>()) / nd) * 100.0;
      }
      up[c0 + k] = r[0];
      down[c0 + k] = r[1];
    }
  }
}

}  // namespace

AroonLines aroon_lines(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  AroonLines out{nan_lead(len, n), nan_lead(len, n)};
  if (n >= len) return out;
  const double *h = bars.highs.data(), *l = bars.lows.data();
  const simd::Isa isa = simd::isa_in_use();
  if (isa == simd::Isa::avx512 && n <= kAroonScanMost) aroon_scan_avx512(h, l, len, n, out.up.data(), out.down.data());
  else if (isa == simd::Isa::avx2 && n <= kAroonScanMost) aroon_scan_avx2(h, l, len, n, out.up.data(), out.down.data());
  else aroon_by_blocks(h, l, len, n, out.up.data(), out.down.data());
  return out;
}

Values chop_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_lead(len, n - 1);
  if (window_too_long(n, len)) return out;
  const Values tr = true_range(bars);
  const Values hh = window_highest(bars.highs, n);
  const Values ll = window_lowest(bars.lows, n);
  const double log_n = std::log10(static_cast<double>(n));
  Values sums(len);
  sum_each_window(tr.data(), len, n, sums.data());
  chop_ratios(sums.data(), hh.data(), ll.data(), n - 1, len, out.data());
  for (std::size_t i = n - 1; i < len; ++i) {
    const double ratio = out[i];
    if (!std::isnan(ratio)) out[i] = 100.0 * std::log10(ratio) / log_n;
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
  VrLines l = vr_lines(in.cols, p, ma);
  SeriesList out;
  out.push_back(kind_line(in, fmt::format("VR({})", p), "#06b6d4", 2, std::move(l.vr)));
  out.push_back(kind_line(in, fmt::format("MAVR({})", ma), "#f59e0b", 1, std::move(l.mavr)));
  return out;
}

SeriesList adx_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  AdxLines l = adx_lines(in.cols, p);
  SeriesList out;
  out.push_back(kind_line(in, "ADX", "#f59e0b", 2, std::move(l.adx)));
  out.push_back(kind_line(in, "+DI", in.up_color, 1, std::move(l.plus_di)));
  out.push_back(kind_line(in, "-DI", in.down_color, 1, std::move(l.minus_di)));
  return out;
}

SeriesList aroon_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 14);
  AroonLines l = aroon_lines(in.cols, p);
  SeriesList out;
  out.push_back(kind_line(in, "Aroon Up", in.up_color, 1, std::move(l.up)));
  out.push_back(kind_line(in, "Aroon Down", in.down_color, 1, std::move(l.down)));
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
