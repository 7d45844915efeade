#pragma once
// The bounds of every indicator parameter key, the same the page's parameter dialog holds
// values to (the page's indicatorParams.json; a test keeps the two equal). A request's
// values outside them are clamped to the nearest bound before any kind reads them.

#include <span>
#include <string_view>

#include "indicators/indicator_types.hpp"

namespace quorvel::indicators {

struct ParamBounds {
  std::string_view key;
  double min;
  double max;
  bool whole;  // the dialog takes whole numbers only
};

std::span<const ParamBounds> param_bounds();

// Whether no bounded key holds a value outside its bounds (NaN counts as inside: the
// kinds' readers decide it, as they do for keys without bounds).
bool within_bounds(const IndicatorParams& params);
// Every bounded key's value outside its bounds set to the nearest bound.
void clamp_to_bounds(IndicatorParams& params);

}  // namespace quorvel::indicators
