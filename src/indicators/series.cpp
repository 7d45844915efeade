#include "indicators/series.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "indicators/simd.hpp"

namespace quorvel::indicators {

namespace {

// Writes a point for every finite value at p (room for n points), eight bars at a time;
// times[i] belongs to values[i]. Answers the end.
[[gnu::always_inline]] inline SeriesPoint* put_points_body(SeriesPoint* p, const std::int64_t* times,
                                                           const double* values, std::size_t n) {
  using I8 = long long __attribute__((vector_size(64)));
  constexpr std::size_t W = simd::kLanes;
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const simd::V8 v = simd::load(values + i, simd::V8{});
    double rounded[W];
    simd::store(rounded, simd::round_half_away(v * 10000.0) / 10000.0 + 0.0);  // round4
    const I8 finite = simd::abs(v) <= std::numeric_limits<double>::max();    // NaN fails
    long long all = -1;
#pragma GCC unroll 8
    for (std::size_t l = 0; l < W; ++l) all &= finite[l];
    if (all != 0) {
#pragma GCC unroll 8
      for (std::size_t l = 0; l < W; ++l) p[l] = SeriesPoint{times[i + l], rounded[l], kNoPointColor};
      p += W;
      continue;
    }
    for (std::size_t l = 0; l < W; ++l) {
      *p = SeriesPoint{times[i + l], rounded[l], kNoPointColor};
      p += finite[l] != 0;  // a point is kept only for a finite value
    }
  }
  for (; i < n; ++i) {
    *p = SeriesPoint{times[i], round4(values[i]), kNoPointColor};
    p += std::isfinite(values[i]);
  }
  return p;
}

[[gnu::always_inline]] inline void put_points_into_body(SeriesPoint*& p, const std::int64_t* times,
                                                        const double* values, std::size_t n) {
  p = put_points_body(p, times, values, n);
}

QUORVEL_KERNEL_VERSIONS(put_points_into, (SeriesPoint*& p, const std::int64_t* times, const double* values, std::size_t n), (p, times, values, n))

SeriesPoint* put_points(SeriesPoint* p, const std::int64_t* times, const double* values, std::size_t n) {
  put_points_into(p, times, values, n);
  return p;
}

}  // namespace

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
