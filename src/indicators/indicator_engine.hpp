#pragma once
// The indicator engine: pure functions from candles and requests to drawable series.

#include <span>
#include <string_view>
#include <vector>

#include "indicators/indicator_types.hpp"
#include "indicators/kind_input.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// One result per request, in order; an empty candle list gives no results at all.
std::vector<IndicatorResult> run_indicator_requests(std::span<const Candle> candles,
                                                    std::span<const IndicatorRequest> requests,
                                                    std::string_view up_color, std::string_view down_color);

// The series of one request; an unknown kind gives none. `candles` must not be empty and
// `cols` must be its columns.
SeriesList compute_indicator(std::span<const Candle> candles, const PriceColumns& cols, const IndicatorRequest& request,
                             std::string_view up_color, std::string_view down_color);

}  // namespace quorvel::indicators
