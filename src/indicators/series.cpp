#include "indicators/series.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "indicators/simd.hpp"

namespace quorvel::indicators {

namespace {

static_assert(offsetof(SeriesPoint, time) == 0 && offsetof(SeriesPoint, value) == 8 &&
              offsetof(SeriesPoint, color) == 16 && sizeof(SeriesPoint) == 24);

// The points of a vector of bars from their times (as the bits of doubles) and values.
// Two lanes: written whole, two points as six eight-byte words (time, value, then the
// colour with the padding: kNoPointColor and zero) put together in three vectors and
// stored as three. Four lanes (measured faster so with AVX2): each point's time and value
// as one 16-byte store from an in-lane shuffle, then its colour.
template <class V>
[[gnu::always_inline]] inline void put_vector_points(SeriesPoint* p, V times, V values) {
  constexpr std::size_t W = simd::kWidth<V>;
  static_assert(W == 2 || W == 4, "every build's kernels work on two or four lanes");
  if constexpr (W == 2) {
    using M = simd::Mask<V>;
    const V c = reinterpret_cast<V>(M{} + static_cast<std::int64_t>(static_cast<std::uint32_t>(kNoPointColor)));
    const V a = __builtin_shufflevector(times, values, 0, 2);
    const V b = __builtin_shufflevector(c, times, 0, 3);
    const V d = __builtin_shufflevector(values, c, 1, 3);
    auto* out = reinterpret_cast<unsigned char*>(p);
    std::memcpy(out, &a, sizeof a);
    std::memcpy(out + sizeof a, &b, sizeof b);
    std::memcpy(out + 2 * sizeof a, &d, sizeof d);
  } else {
    const V even = __builtin_shufflevector(times, values, 0, 4, 2, 6),
            odd = __builtin_shufflevector(times, values, 1, 5, 3, 7);
    const auto* e = reinterpret_cast<const unsigned char*>(&even);
    const auto* o = reinterpret_cast<const unsigned char*>(&odd);
#pragma GCC unroll 2
    for (std::size_t k = 0; k < 2; ++k) {
      std::memcpy(&p[2 * k].time, e + 16 * k, 16);
      std::memcpy(&p[2 * k + 1].time, o + 16 * k, 16);
    }
#pragma GCC unroll 4
    for (std::size_t l = 0; l < 4; ++l) p[l].color = kNoPointColor;
  }
}

// round(m) for 0 <= m < 2^52 (m = |v| * 10000 here), bit for bit std::round: floor(m),
// plus one from a half up (the fraction m - floor(m) is exact below 2^52).
template <class V>
[[gnu::always_inline]] inline V round_nonnegative(V m) {
  const V two52 = simd::splat(4503599627370496.0, V{}), one = simd::splat(1.0, V{});
  V t = (m + two52) - two52;  // to nearest, ties to even
  t = t > m ? t - one : t;    // floor
  return t + (m - t >= 0.5 ? one : V{});
}

// Vectors of values rounded to 4 decimals by the common path: 0.1 <= |v| < 4.5e11, or 0
// (below 2^52 / 10000 the product with 10000 stays below 2^52).
template <class V>
[[gnu::always_inline]] inline auto plain_lanes(V a) {
  return ((a >= simd::splat(0.1, V{})) & (a < simd::splat(4.5e11, V{}))) | (a == V{});
}

// The sign of v on round(a * scale) / scale, a = |v| (+ 0 turns -0 into 0).
template <class V>
[[gnu::always_inline]] inline V rounded_at_scale(V v, V a, V scale) {
  using M = simd::Mask<V>;
  const V r = round_nonnegative(a * scale);
  const M sign = M{} + (1LL << 63);
  return reinterpret_cast<V>(reinterpret_cast<M>(r) | (reinterpret_cast<M>(v) & sign)) / scale + 0.0;
}

// Vectors of plain values rounded as round4 does.
template <class V>
[[gnu::always_inline]] inline V plain_rounded(V v) {
  return rounded_at_scale(v, simd::abs(v), simd::splat(10000.0, V{}));
}

// The points of W bars from their rounded values.
template <class V>
[[gnu::always_inline]] inline void put_rounded_points(SeriesPoint* p, const std::int64_t* times, V rounded) {
  V t;
  std::memcpy(&t, times, sizeof t);
  put_vector_points(p, t, rounded);
}

// Vectors of values rounded to four significant digits: 1e-8 <= |v| < 0.1.
template <class V>
[[gnu::always_inline]] inline auto small_lanes(V a) {
  return (a >= simd::splat(1e-8, V{})) & (a < simd::splat(0.1, V{}));
}

// Vectors of values each plain or small rounded by round_point_value's two rules side by
// side, as the sign of v on round(|v| * scale) / scale, scale 10^4 for a plain value and
// 10^(k + 3) for |v| in [10^-k, 10^-(k - 1)) (round_small_point_value; a small value never
// rounds to zero, so the + 0 of the plain rule changes none).
template <class V>
[[gnu::always_inline]] inline V plain_or_small_rounded(V v) {
  const V a = simd::abs(v);
  V scale = simd::splat(10000.0, V{});
  constexpr double kFrom[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
  constexpr double kScale[] = {1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
#pragma GCC unroll 7
  for (std::size_t k = 0; k < 7; ++k) scale = a < simd::splat(kFrom[k], V{}) ? simd::splat(kScale[k], V{}) : scale;
  return rounded_at_scale(v, a, scale);
}

// Writes a point for every finite value at p (room for n points), a vector of bars at a
// time; times[i] belongs to values[i]. Answers the end.
template <class V>
[[gnu::always_inline]] inline SeriesPoint* put_points_body(SeriesPoint* p, const std::int64_t* times,
                                                           const double* values, std::size_t n) {
  constexpr std::size_t W = simd::kWidth<V>, kBlock = 2 * W;
  std::size_t i = 0;
  // Two vectors tested at once: the common case, all plain.
  for (; i + kBlock <= n; i += kBlock) {
    const V v[2] = {simd::load(values + i, V{}), simd::load(values + i + W, V{})};
    if (simd::all_of(plain_lanes(simd::abs(v[0])) & plain_lanes(simd::abs(v[1])))) [[likely]] {
      put_rounded_points(p, times + i, plain_rounded(v[0]));
      put_rounded_points(p + W, times + i + W, plain_rounded(v[1]));
      p += kBlock;
      continue;
    }
#pragma GCC unroll 2
    for (std::size_t k = 0; k < 2; ++k) {
      const std::size_t at = i + k * W;
      const V a = simd::abs(v[k]);
      if (simd::all_of(plain_lanes(a) | small_lanes(a))) {
        put_rounded_points(p, times + at, plain_or_small_rounded(v[k]));
        p += W;
        continue;
      }
      for (std::size_t l = at; l < at + W; ++l) {
        *p = SeriesPoint{times[l], round_point_value(values[l]), kNoPointColor};
        p += std::isfinite(values[l]);  // a point is kept only for a finite value
      }
    }
  }
  for (; i < n; ++i) {
    *p = SeriesPoint{times[i], round_point_value(values[i]), kNoPointColor};
    p += std::isfinite(values[i]);
  }
  return p;
}

template <class V>
[[gnu::always_inline]] inline void put_points_into_body(SeriesPoint*& p, const std::int64_t* times,
                                                        const double* values, std::size_t n) {
  p = put_points_body<V>(p, times, values, n);
}

QUORVEL_KERNEL_VERSIONS(put_points_into,
                        (SeriesPoint * &p, const std::int64_t* times, const double* values, std::size_t n),
                        (p, times, values, n))

SeriesPoint* put_points(SeriesPoint* p, const std::int64_t* times, const double* values, std::size_t n) {
  put_points_into(p, times, values, n);
  return p;
}

// Whether every lane of a comparison is true, from the lanes' sign bits in one instruction.
template <class M>
[[gnu::always_inline]] inline bool every_lane(M m) {
  if constexpr (sizeof(M) == 16) return __builtin_ia32_movmskpd(reinterpret_cast<simd::V2>(m)) == 3;
  else return __builtin_ia32_movmskpd256(reinterpret_cast<simd::V4>(m)) == 15;
}

// The ticks of the values whose rounded value lies in [0.1, 1e11) (round(|v| * 10000), so
// for the plain values only), -1 for the others, whose rounded values go to `rounded`.
template <class V>
[[gnu::always_inline]] inline void point_ticks_into_body(const double* values, std::size_t n, double* ticks,
                                                         double* rounded) {
  constexpr std::size_t W = simd::kWidth<V>;
  const V scale = simd::splat(10000.0, V{}), none = simd::splat(-1.0, V{}), one = simd::splat(1.0, V{});
  const V two52 = simd::splat(4503599627370496.0, V{}), half = simd::splat(0.5, V{});
  const V low = simd::splat(0.1, V{}), high = simd::splat(1e15, V{});
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const V v = simd::load(values + i, V{}), a = simd::abs(v);
    // round(m), m = a * 10000, half away from zero: to nearest with ties to even, then one
    // up where a tie went down (exact below 2^52; from there on k is no tick anyway). With
    // a >= 0.1, k >= 1000; and k < 10^15 keeps a below the plain values' bound.
    const V m = a * scale;
    V k = (m + two52) - two52;
    k = k + (m - k == half ? one : V{});
    const auto grid = (a >= low) & (k < high);
    simd::store(ticks + i, grid ? k : none);
    if (every_lane(grid)) [[likely]]
      continue;
    if (simd::all_of(plain_lanes(a) | small_lanes(a))) {
      simd::store(rounded + i, plain_or_small_rounded(v));
      continue;
    }
    for (std::size_t l = i; l < i + W; ++l) {
      ticks[l] = -1;
      rounded[l] = round_point_value(values[l]);
    }
  }
  for (; i < n; ++i) {
    ticks[i] = -1;
    rounded[i] = round_point_value(values[i]);
  }
}

QUORVEL_KERNEL_VERSIONS(point_ticks_into, (const double* values, std::size_t n, double* ticks, double* rounded),
                        (values, n, ticks, rounded))

// 10^-k and 10^k for k = 0 ... 308, each the double nearest to it.
struct PowersOfTen {
  double down[309], up[309];
  PowersOfTen() {
    for (int k = 0; k <= 308; ++k) {
      char text[8];
      std::snprintf(text, sizeof text, "1e-%d", k);
      down[k] = std::strtod(text, nullptr);
      std::snprintf(text, sizeof text, "1e%d", k);
      up[k] = std::strtod(text, nullptr);
    }
  }
};

}  // namespace

// Out of line: rare, and kept out of the point loops.
[[gnu::noinline]] double round_small_point_value(double v) {
  static const PowersOfTen ten;
  const double a = std::fabs(v);
  // |v| in [10^-k, 10^-(k-1)) keeps k + 3 decimals: four significant digits.
  int k = 2;
  while (k <= 305 && a < ten.down[k]) ++k;
  if (k > 305) return v;  // the 4th significant digit would lie below the doubles' range
  const double scale = ten.up[k + 3];
  return std::copysign(round_half_away(a * scale) / scale, v);
}

void point_ticks(const double* values, std::size_t n, double* ticks, double* rounded) {
  point_ticks_into(values, n, ticks, rounded);
}

SeriesPoints series_points(std::span<const std::int64_t> times, std::span<const double> values) {
  const std::size_t n = std::min(times.size(), values.size());
  std::size_t first = 0;  // warm-up bars have no value
  while (first < n && !std::isfinite(values[first])) ++first;
  SeriesPoints out(n - first);  // left unset, then filled
  const SeriesPoint* end = put_points(out.data(), times.data() + first, values.data() + first, n - first);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

SeriesPoints series_points(std::span<const Candle> candles, std::span<const double> values) {
  const std::size_t n = std::min(candles.size(), values.size());
  ScratchVector<std::int64_t> times(n);
  for (std::size_t i = 0; i < n; ++i) times[i] = candles[i].time;
  return series_points(times, values.first(n));
}

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width, SeriesPoints data) {
  IndicatorSeries s = empty_series(std::move(label), std::move(color), "line", width);
  s.data = std::move(data);
  return s;
}

IndicatorSeries values_line(const BarTimes& times, std::string label, std::string color, std::uint8_t width,
                            Values values) {
  IndicatorSeries s = empty_series(std::move(label), std::move(color), "line", width);
  s.at_bars = BarValues{times, std::move(values), {}};
  return s;
}

SeriesPoints points_of(const IndicatorSeries& s) { return s.held_at_bars() ? points_of(s.at_bars) : s.data; }

SeriesPoints points_of(const BarValues& b) {
  SeriesPoints out = series_points(*b.times, b.values);
  if (!b.colors.empty())
    for (std::size_t i = 0, k = 0; k < out.size(); ++i)
      if (std::isfinite(b.values[i])) out[k++].color = b.colors[i];
  return out;
}

void hold_as_points(IndicatorSeries& s) {
  if (!s.held_at_bars()) return;
  s.data = points_of(s);
  s.rounded = true;
  s.at_bars = {};
}

IndicatorSeries empty_series(std::string label, std::string color, std::string_view style, std::uint8_t width) {
  IndicatorSeries s;
  s.label = std::move(label);
  s.color = std::move(color);
  s.style = std::string(style);
  s.line_width = width;
  return s;
}

std::int32_t add_point_color(IndicatorSeries& s, std::string color) {
  s.point_colors.push_back(std::move(color));
  return static_cast<std::int32_t>(s.point_colors.size() - 1);
}

}  // namespace quorvel::indicators
