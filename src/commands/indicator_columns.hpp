#pragma once
// The indicator command's answers (indicators/indicator_columns.hpp for the columns form),
// computed with scratch memory that each thread of the blocking pool keeps between calls.

#include <span>
#include <string>
#include <string_view>

#include "indicators/indicator_columns.hpp"
#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel {

using indicators::bar_fingerprint;
using indicators::TimesList;
using indicators::write_indicator_columns;

// The requests computed and written one by one in columns; only one request's series are
// held. The scratch memory of the computation stays with the thread for its next call,
// until release_indicator_scratch.
std::string indicator_answer_columns(std::span<const Candle> candles,
                                     std::span<const indicators::IndicatorRequest> requests, std::string_view up_color,
                                     std::string_view down_color, TimesList times = TimesList::sent);

// The JSON answer (indicators::indicator_answer_json) computed the same way.
std::string indicator_answer_kept_json(std::span<const Candle> candles,
                                       std::span<const indicators::IndicatorRequest> requests,
                                       std::string_view up_color, std::string_view down_color);

// Gives back the scratch memory the threads keep (of threads in a call: at their next).
void release_indicator_scratch();

}  // namespace quorvel
