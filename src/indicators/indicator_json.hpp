#pragma once
// The compact JSON answer of a list of indicator results.

#include <span>
#include <string>

#include "indicators/indicator_types.hpp"

namespace quorvel::indicators {

// [{"id","kind","pane","series":[{"label","color","style","line_width",
//   "data":[{"time","value"[,"color"]}]}]}], keys in this order.
std::string write_indicator_results(std::span<const IndicatorResult> results);

}  // namespace quorvel::indicators
