#include "indicators/indicator_answer.hpp"

#include <algorithm>

#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/scratch_arena.hpp"

namespace quorvel::indicators {

std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color) {
  if (candles.empty()) return "[]";
  // Scratch memory stays with the worker thread from call to call, so a call touches
  // pages that are already there instead of fresh ones: one arena for what lives through
  // the call (the price columns, the writer's tables), one reset after every request.
  thread_local ScratchArena call_scratch, request_scratch;
  std::string answer;
  {
    const ScopedScratch use_call(call_scratch);
    const PriceColumns cols(candles);
    // Room for about 1.5 full series of 40-byte points per request (what all 54 kinds
    // need on average), at most 30 MiB; a longer answer grows the buffer. (A block the
    // allocator can hand out again once freed, instead of fresh pages every call.)
    const std::size_t estimate = 128 + requests.size() * (256 + candles.size() * 60);
    IndicatorAnswerWriter out(candles, std::min<std::size_t>(estimate, std::size_t{30} << 20));
    for (const IndicatorRequest& r : requests) {
      {
        const ScopedScratch use(request_scratch);
        out.add(IndicatorResult{r.id, r.kind, r.pane, compute_indicator(candles, cols, r, up_color, down_color)});
      }
      request_scratch.reset();  // the result is written and gone
    }
    answer = std::move(out).finish();
  }
  // What a thread keeps between calls is bounded.
  constexpr std::size_t kKept = std::size_t{64} << 20;
  call_scratch.reset_keeping(kKept);
  request_scratch.reset_keeping(kKept);
  return answer;
}

}  // namespace quorvel::indicators
