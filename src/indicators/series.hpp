#pragma once
// Turning value arrays into points and series.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// std::round without the library call: half away from zero, the sign of zero kept,
// NaN, infinities and whole numbers of 2^52 and above unchanged.
inline double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  const double t = static_cast<double>(static_cast<std::int64_t>(x));  // exact truncation
  // No branch: which way a product rounds is as good as random.
  const double up = static_cast<double>(std::fabs(x - t) >= 0.5);
  return std::copysign(t + std::copysign(up, x), x);
}

// round(v * 10000) / 10000, the product rounded half away from zero; a value that rounds
// to zero is +0, never -0 (adding +0 changes no other value). Only for |v| >= 0.1 below
// 2^52, where it is what round_point_value does.
inline double round4(double v) { return round_half_away(v * 10000.0) / 10000.0 + 0.0; }

// Rounding of small values, to four significant digits (round_point_value).
double round_small_point_value(double v);

// The value a point shows for v: rounded to 4 decimals, or to 4 significant digits when
// |v| < 0.1 (so that instruments priced in millionths keep their lines); from 2^52 on
// (already whole) v itself, never an infinity; NaN and infinities unchanged. Every point
// encoding rounds with this.
inline double round_point_value(double v) {
  const double a = std::fabs(v);
  if (a >= 0.1 && a < 4503599627370496.0) return round4(v);
  if (a < 0.1 && a != 0) return round_small_point_value(v);
  return v + 0.0;
}

// For writers of points: of each of n values, the whole number k of ten-thousandths that
// its rounded value r is nearest to when 0.1 <= |r| < 1e11 (its text then is k with four
// decimals, and its sign that of the value), as a double; else -1, and r in `rounded`
// (left unset where the tick is given).
void point_ticks(const double* values, std::size_t n, double* ticks, double* rounded);

// One point per bar whose value is finite, rounded by round_point_value, no colour.
SeriesPoints series_points(std::span<const Candle> candles, std::span<const double> values);
// The same from the bar times.
SeriesPoints series_points(std::span<const std::int64_t> times, std::span<const double> values);

IndicatorSeries line_series(std::string label, std::string color, std::uint8_t width, SeriesPoints data);

// A line held at its bars: the points series_points(*times, values) would make.
IndicatorSeries values_line(const BarTimes& times, std::string label, std::string color, std::uint8_t width,
                            Values values);

// Values at bars with the point colour color_at(i) at each bar i (asked of every bar, kept
// for those with a point).
template <class ColorAt>
BarValues coloured_bar_values(const BarTimes& times, Values values, ColorAt color_at) {
  ScratchVector<std::uint8_t> colors(values.size());
  for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<std::uint8_t>(color_at(i));
  return BarValues{times, std::move(values), std::move(colors)};
}

// The points of values at bars, and of a series whichever form it holds them in.
SeriesPoints points_of(const BarValues& b);
SeriesPoints points_of(const IndicatorSeries& s);
// Turns a series held at its bars into the same points held one by one.
void hold_as_points(IndicatorSeries& s);

// A series without points yet, for kinds that build their points themselves.
IndicatorSeries empty_series(std::string label, std::string color, std::string_view style, std::uint8_t width);

// Appends `color` to the series' point colours and answers its index.
std::int32_t add_point_color(IndicatorSeries& s, std::string color);

}  // namespace quorvel::indicators
