#pragma once
// Series helpers shared by the kinds' branches.

#include <string>
#include <string_view>

#include "indicators/kind_input.hpp"
#include "indicators/series.hpp"

namespace quorvel::indicators {

inline IndicatorSeries kind_line(const KindInput& in, std::string label, std::string_view color, std::uint8_t width,
                                 ValuesView values) {
  return values_line(in.cols.times, std::move(label), std::string(color), width, values);
}

// The list of a kind that draws one line.
inline SeriesList one_line(const KindInput& in, std::string label, std::string_view color, ValuesView values,
                           std::uint8_t width = 2) {
  SeriesList out;
  out.push_back(kind_line(in, std::move(label), color, width, values));
  return out;
}

}  // namespace quorvel::indicators
