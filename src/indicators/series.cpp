#include "indicators/series.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::indicators {

SeriesPoints series_points(std::span<const Candle> candles, std::span<const double> values) {
  const std::size_t n = std::min(candles.size(), values.size());
  SeriesPoints out(n);
  SeriesPoint* p = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    *p = SeriesPoint{candles[i].time, round4(v), kNoPointColor};
    p += std::isfinite(v);  // a point is kept only for a finite value
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width,
                            SeriesPoints data) {
  IndicatorSeries s = empty_series(std::move(label), std::move(color), "line", width);
  s.data = std::move(data);
  return s;
}

IndicatorSeries values_line(std::span<const Candle> candles, std::string label, std::string color,
                            std::uint8_t width, std::span<const double> values) {
  IndicatorSeries s = line_series(std::move(label), std::move(color), width, series_points(candles, values));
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
