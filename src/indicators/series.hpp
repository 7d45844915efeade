#pragma once
// Turning value arrays into points and series.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indicators/indicator_types.hpp"
#include "providers/candle.hpp"

namespace quorvel::indicators {

// round(v * 10000) / 10000, the product rounded half away from zero.
double round4(double v);

// One point per bar whose value is finite, rounded to 4 decimals, no colour.
std::vector<SeriesPoint> series_points(std::span<const Candle> candles, std::span<const double> values);

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width,
                            std::vector<SeriesPoint> data);

// line_series of series_points(candles, values).
IndicatorSeries values_line(std::span<const Candle> candles, std::string label, std::string color,
                            std::uint8_t width, std::span<const double> values);

// A series without points yet, for kinds that build their points themselves.
IndicatorSeries empty_series(std::string label, std::string color, std::string_view style,
                             std::uint8_t width);

// Appends `color` to the series' point colours and answers its index.
std::int32_t add_point_color(IndicatorSeries& s, std::string color);

}  // namespace quorvel::indicators
