#pragma once
// compute_indicators: the chart's candles through the indicator engine on the blocking
// pool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"
#include "state/dispatcher.hpp"

namespace quorvel {

void register_indicator_commands(Dispatcher& d);

// The blocking job: the replay cut, the engine, and the answer text written from its
// results (request by request, so that each request's series are released once written).
std::string compute_indicators_blocking(const SharedCandles& candles,
                                        const std::vector<indicators::IndicatorRequest>& requests,
                                        const std::string& up_color, const std::string& down_color,
                                        std::optional<std::uint64_t> cutoff);

// One request as the page sends it: an object with id, kind, pane and params, or an
// array of those four; params maps names to numbers. Throws decode::DecodeError.
indicators::IndicatorRequest decode_indicator_request(const decode::Json& v);

}  // namespace quorvel
