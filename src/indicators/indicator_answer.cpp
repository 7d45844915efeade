#include "indicators/indicator_answer.hpp"

#include <algorithm>

#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/scratch_arena.hpp"

namespace quorvel::indicators {

std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color) {
  if (candles.empty()) return "[]";
  const PriceColumns cols(candles);
  // Room for about 1.5 full series of 40-byte points per request (what all 54 kinds
  // need on average), at most 30 MiB; a longer answer grows the buffer. (A block the
  // allocator can hand out again once freed, instead of fresh pages every call.)
  const std::size_t estimate = 128 + requests.size() * (256 + candles.size() * 60);
  IndicatorAnswerWriter out(candles, std::min<std::size_t>(estimate, std::size_t{30} << 20));
  ScratchArena scratch;
  for (const IndicatorRequest& r : requests) {
    {
      const ScopedScratch use(scratch);
      out.add(IndicatorResult{r.id, r.kind, r.pane, compute_indicator(candles, cols, r, up_color, down_color)});
    }
    scratch.reset();  // the result is written and gone
  }
  return std::move(out).finish();
}

}  // namespace quorvel::indicators
