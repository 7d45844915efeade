#pragma once
// The JSON answer of one indicator command: each request computed, written and released
// in turn, so that only one request's series are held at a time.

#include <span>
#include <string>
#include <string_view>

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// write_indicator_results(run_indicator_requests(...)), without holding every series.
std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color);

}  // namespace quorvel::indicators
