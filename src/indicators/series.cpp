#include "indicators/series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "indicators/simd.hpp"

namespace quorvel::indicators {

namespace {

// Writes a point for every finite value at p (room for n points), a vector of bars at a
// time; times[i] belongs to values[i]. Answers the end.
template <class V>
[[gnu::always_inline]] inline SeriesPoint* put_points_body(SeriesPoint* p, const std::int64_t* times,
                                                           const double* values, std::size_t n) {
  constexpr std::size_t W = simd::kWidth<V>;
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const V v = simd::load(values + i, V{});
    const V a = simd::abs(v);
    // The common case: every lane finite and rounded to 4 decimals (0.1 <= |v| < 2^52, or 0).
    const auto plain = ((a >= 0.1) & (a < 4503599627370496.0)) | (a == 0.0);
    if (simd::all_of(plain)) {
      double rounded[W];
      simd::store(rounded, simd::round_half_away(v * 10000.0) / 10000.0 + 0.0);  // round4
#pragma GCC unroll 8
      for (std::size_t l = 0; l < W; ++l) p[l] = SeriesPoint{times[i + l], rounded[l], kNoPointColor};
      p += W;
      continue;
    }
    for (std::size_t l = 0; l < W; ++l) {
      *p = SeriesPoint{times[i + l], round_point_value(values[i + l]), kNoPointColor};
      p += std::isfinite(values[i + l]);  // a point is kept only for a finite value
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

QUORVEL_KERNEL_VERSIONS_SELECTING(put_points_into, (SeriesPoint*& p, const std::int64_t* times, const double* values, std::size_t n), (p, times, values, n))

SeriesPoint* put_points(SeriesPoint* p, const std::int64_t* times, const double* values, std::size_t n) {
  put_points_into(p, times, values, n);
  return p;
}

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

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width,
                            SeriesPoints data) {
  IndicatorSeries s = empty_series(std::move(label), std::move(color), "line", width);
  s.data = std::move(data);
  return s;
}

IndicatorSeries values_line(std::span<const std::int64_t> times, std::string label, std::string color,
                            std::uint8_t width, std::span<const double> values) {
  IndicatorSeries s = line_series(std::move(label), std::move(color), width, series_points(times, values));
  s.rounded = true;
  return s;
}

IndicatorSeries empty_series(std::string label, std::string color, std::string_view style,
                             std::uint8_t width) {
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
