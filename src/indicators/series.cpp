#include "indicators/series.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::indicators {

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

std::vector<SeriesPoint> series_points(std::span<const Candle> candles, std::span<const double> values) {
  const std::size_t n = std::min(candles.size(), values.size());
  std::vector<SeriesPoint> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) continue;
    out.push_back(SeriesPoint{candles[i].time, round4(v), kNoPointColor});
  }
  return out;
}

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width,
                            std::vector<SeriesPoint> data) {
  IndicatorSeries s = empty_series(std::move(label), std::move(color), "line", width);
  s.data = std::move(data);
  return s;
}

IndicatorSeries values_line(std::span<const Candle> candles, std::string label, std::string color,
                            std::uint8_t width, std::span<const double> values) {
  return line_series(std::move(label), std::move(color), width, series_points(candles, values));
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
