#pragma once
// The answers of one indicator command, in JSON or in columns: each request computed,
// written and released in turn, so that only one request's series are held at a time.

#include <span>
#include <string>
#include <string_view>

#include "indicators/indicator_columns.hpp"
#include "indicators/indicator_types.hpp"
#include "indicators/scratch_arena.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// Where a call's scratch memory comes from: one arena for what lives through the call (the
// price columns, the writer's tables), one reset after every request. Both are left reset.
struct AnswerScratch {
  ScratchArena& call;
  ScratchArena& request;
};

// write_indicator_results(run_indicator_requests(...)), without holding every series; "[]"
// for no candles.
std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color, AnswerScratch scratch);
// write_indicator_columns(run_indicator_requests(...)) the same way; for no candles the
// header without results.
std::string indicator_answer_in_columns(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                        std::string_view up_color, std::string_view down_color, AnswerScratch scratch,
                                        TimesList times = TimesList::sent);

// The same with scratch memory the calling thread keeps from call to call, so that a call
// touches pages that are already there instead of fresh ones (at most 64 MiB of each arena
// are kept).
std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color);
std::string indicator_answer_in_columns(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                        std::string_view up_color, std::string_view down_color);

}  // namespace quorvel::indicators
