#pragma once
// Series helpers shared by the kinds' branches.

#include <string>
#include <string_view>

#include "indicators/kind_input.hpp"
#include "indicators/series.hpp"

namespace quorvel::indicators {

// A line held at the bars of `in`: the values are moved into the series (a view is copied).
inline IndicatorSeries kind_line(const KindInput& in, std::string label, std::string_view color, std::uint8_t width,
                                 Values&& values) {
  return values_line(in.cols.shared_times, std::move(label), std::string(color), width, std::move(values));
}
inline IndicatorSeries kind_line(const KindInput& in, std::string label, std::string_view color, std::uint8_t width,
                                 ValuesView values) {
  return kind_line(in, std::move(label), color, width, Values(values.begin(), values.end()));
}

// The list of a kind that draws one line.
inline SeriesList one_line(const KindInput& in, std::string label, std::string_view color, Values&& values,
                           std::uint8_t width = 2) {
  SeriesList out;
  out.push_back(kind_line(in, std::move(label), color, width, std::move(values)));
  return out;
}

}  // namespace quorvel::indicators
