/*
 * Turns requests into one answer text, with the output form chosen by the Writer type given to
 * answer(). The overloads without a scratch argument borrow the calling thread's two arenas
 * through on_thread_scratch and call the overloads that take one. In answer(), the call arena
 * serves the columns and the writer, and the request arena serves one result at a time. An arena
 * is reset only after the objects that may use it are destroyed, and the nested blocks exist to
 * enforce that order.
 */
#include "indicators/indicator_answer.hpp"

#include <algorithm>
#include <optional>

#include "indicators/indicator_columns.hpp"
#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"

namespace quorvel::indicators {
namespace {

// Room for about 1.5 full series of 40-byte points per request (what all 54 kinds need on
// average), at most 30 MiB; a longer answer grows the buffer. (A block the allocator can
// hand out again once freed, instead of fresh pages every call.)
std::size_t json_reserve(std::size_t bars, std::size_t requests) {
  // 1000 bars and 2 requests reserve 128 + 2 * (256 + 60000) = 120640 bytes.
  return std::min<std::size_t>(128 + requests * (256 + bars * 60), std::size_t{30} << 20);
}

// Form carries further constructor arguments for the writer, placed after reserve; the columns
// form passes its times choice this way, and JSON passes none.
template <class Writer, class... Form>
std::string answer(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                   std::string_view up_color, std::string_view down_color, AnswerScratch scratch, std::size_t reserve,
                   Form... form) {
  // Declared outside the block so that the text outlives the writer and the price columns, which
  // must be gone before scratch.call is reset.
  std::optional<std::string> text;
  {
    const ScopedScratch use_call(scratch.call);
    const PriceColumns cols(candles);
    Writer out(candles, reserve, form...);
    for (const IndicatorRequest& r : requests) {
      {
        const ScopedScratch use(scratch.request);
        // The result is a temporary that dies at the end of this statement, so the writer must
        // have taken what it needs from it by the time add returns.
        out.add(IndicatorResult{r.id, r.kind, r.pane, compute_indicator(candles, cols, r, up_color, down_color)});
      }
      scratch.request.reset();  // the result is written and gone
    }
    text = std::move(out).finish();
  }
  scratch.call.reset();
  return std::move(*text);
}

struct ThreadScratch {
  ScratchArena call, request;
  AnswerScratch use() { return {call, request}; }
  // What a thread keeps between calls is bounded.
  void trim() {
    constexpr std::size_t kKept = std::size_t{64} << 20;
    call.reset_keeping(kKept);
    request.reset_keeping(kKept);
  }
};

ThreadScratch& thread_scratch() {
  // Made on a thread's first call and kept until the thread ends; as no other thread gets it from
  // here, no lock is needed.
  thread_local ThreadScratch scratch;
  return scratch;
}

// An answer written with this thread's scratch, trimmed afterwards.
template <class Write>
std::string on_thread_scratch(Write write) {
  // write must not come back here on the same thread: the inner call would reset arenas the outer
  // one is still using.
  ThreadScratch& t = thread_scratch();
  std::string out = write(t.use());
  t.trim();
  return out;
}

}  // namespace

std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color, AnswerScratch scratch) {
  if (candles.empty()) return "[]";
  return answer<IndicatorAnswerWriter>(candles, requests, up_color, down_color, scratch,
                                       json_reserve(candles.size(), requests.size()));
}

std::string indicator_answer_in_columns(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                        std::string_view up_color, std::string_view down_color, AnswerScratch scratch,
                                        TimesList times) {
  // The requests are ignored here, and times is still passed on so that the header has the form
  // the caller asked for.
  if (candles.empty()) return IndicatorColumnsWriter(candles, 256, times).finish();
  return answer<IndicatorColumnsWriter>(candles, requests, up_color, down_color, scratch,
                                        IndicatorColumnsWriter::reserve_for(candles.size(), requests.size()), times);
}

std::string indicator_answer_json(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                  std::string_view up_color, std::string_view down_color) {
  // The fifth argument selects the overload with scratch, so this does not call itself.
  return on_thread_scratch(
      [&](AnswerScratch s) { return indicator_answer_json(candles, requests, up_color, down_color, s); });
}

std::string indicator_answer_in_columns(std::span<const Candle> candles, std::span<const IndicatorRequest> requests,
                                        std::string_view up_color, std::string_view down_color) {
  // times is left at its declared default, TimesList::sent; a caller wanting another choice has to
  // supply its own scratch.
  return on_thread_scratch(
      [&](AnswerScratch s) { return indicator_answer_in_columns(candles, requests, up_color, down_color, s); });
}

}  // namespace quorvel::indicators
