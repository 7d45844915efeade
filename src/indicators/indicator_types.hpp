#pragma once
// Requests from the page and the drawable series the engine answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "indicators/bar_values.hpp"
#include "indicators/scratch_arena.hpp"

namespace quorvel::indicators {

struct ParamNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Parameter name -> number, looked up by exact name.
using IndicatorParams = std::unordered_map<std::string, double, ParamNameHash, std::equal_to<>>;

struct IndicatorRequest {
  std::string id;
  std::string kind;
  std::string pane;
  IndicatorParams params;
};

inline constexpr std::int32_t kNoPointColor = -1;

// One point of a series. A point colour is an index into its series' point_colors, so
// the long point lists stay small; kNoPointColor means the point has none.
struct SeriesPoint {
  std::int64_t time = 0;
  double value = 0;
  std::int32_t color = kNoPointColor;
};

// Point buffers are sized first and then filled, so growing one writes nothing.
template <>
inline constexpr bool kLeftUnset<SeriesPoint> = true;

using SeriesPoints = ScratchVector<SeriesPoint>;

struct IndicatorSeries {
  std::string label;
  std::string color;
  std::string style;  // "line", "histogram" or "dots"
  std::uint8_t line_width = 1;
  // The points, held in one of two forms: made one by one (data), or as one value per bar
  // (at_bars, when it has its times), made into points by whoever writes the series.
  SeriesPoints data;
  std::vector<std::string> point_colors;
  // Every value in data is round_point_value of some number (set where such points are
  // made); lets the writers skip a test. Values at bars are always rounded so.
  bool rounded = false;
  BarValues at_bars;

  bool held_at_bars() const { return at_bars.times != nullptr; }

  std::optional<std::string_view> point_color(const SeriesPoint& p) const {
    if (p.color < 0) return std::nullopt;
    return point_colors[static_cast<std::size_t>(p.color)];
  }
};

struct IndicatorResult {
  std::string id;
  std::string kind;
  std::string pane;
  std::vector<IndicatorSeries> series;
};

}  // namespace quorvel::indicators
