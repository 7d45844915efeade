#include "commands/indicator_columns.hpp"

#include <mutex>
#include <vector>

#include "indicators/indicator_answer.hpp"

namespace quorvel {

namespace ind = indicators;

namespace {

// Scratch memory of the indicator jobs. Each thread of the blocking pool keeps its own
// between calls, so that a call reuses pages already there instead of faulting in fresh
// ones; release_indicator_scratch gives it all back (the host asks after a quiet second,
// so a large call does not leave its peak in every thread that ran one).
struct KeptScratch {
  std::mutex mu;  // held by the owning thread during a call
  ind::ScratchArena call, request;
};

struct ScratchRegistry {
  std::mutex mu;
  std::vector<KeptScratch*> kept;
};

ScratchRegistry& registry() {
  static auto* r = new ScratchRegistry();  // threads may use it until the process ends
  return *r;
}

struct ThreadScratch {
  KeptScratch scratch;
  ThreadScratch() {
    std::lock_guard lock(registry().mu);
    registry().kept.push_back(&scratch);
  }
  ~ThreadScratch() {
    std::lock_guard lock(registry().mu);
    std::erase(registry().kept, &scratch);
  }
};

template <class Answer>
std::string with_kept_scratch(Answer answer) {
  thread_local ThreadScratch mine;
  KeptScratch& k = mine.scratch;
  std::lock_guard lock(k.mu);
  return answer(ind::AnswerScratch{k.call, k.request});
}

}  // namespace

std::string indicator_answer_columns(std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                                     std::string_view up_color, std::string_view down_color, TimesList times) {
  return with_kept_scratch([&](ind::AnswerScratch s) {
    return ind::indicator_answer_in_columns(candles, requests, up_color, down_color, s, times);
  });
}

std::string indicator_answer_kept_json(std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                                       std::string_view up_color, std::string_view down_color) {
  return with_kept_scratch(
      [&](ind::AnswerScratch s) { return ind::indicator_answer_json(candles, requests, up_color, down_color, s); });
}

void release_indicator_scratch() {
  std::lock_guard lock(registry().mu);
  for (KeptScratch* k : registry().kept) {
    std::unique_lock busy(k->mu, std::try_to_lock);
    if (!busy) continue;  // in a call: released next time
    k->call.reset_keeping(0);
    k->request.reset_keeping(0);
  }
}

}  // namespace quorvel
