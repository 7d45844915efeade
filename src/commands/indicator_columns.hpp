#pragma once
// The indicator answer in columns, for the page: the bar times once per answer, and each
// series as a run of values over those bars instead of one {"time","value"} object per
// point. It carries exactly the points of the JSON answer:
//
//   {"bars":N,"check":H,"times":[t0,...],"results":[{"id","kind","pane","series":[
//     {"label","color","style","line_width",
//      "from":i,"values":[v or null,...]          points at bars i, i+1, ...; null: no point
//      | "from":i,"scale":S,"ticks":[d or null,...]  the same points as whole numbers of 1/S
//                                                  (S = 10^4 or 10^8), each the change from
//                                                  the one before (the first from 0)
//      | "times":[t,...],"values":[v or null,...]  one entry per point (null: not finite)
//      [,"palette":[colour,...],"colors":[k or -1,...]]}]}]}  point colours by index
//
// The first two forms are used when every point sits on a bar of the list, in bar order,
// with a finite value; the ticks when every value v is k / S for a whole k below 2^53 in
// size (the division, correctly rounded, gives v back; short whole numbers are cheaper to
// carry and read than decimals), and is not -0; the third form otherwise. "colors" runs
// beside "values" or "ticks". H is bar_fingerprint of the bars the results were computed
// from, so that a caller holding bars can tell whether they are the same.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel {

// FNV-1a over the 32-bit halves (low half first) of each bar's time (as a double), open,
// high, low, close, volume and turnover, in bar order.
std::uint32_t bar_fingerprint(std::span<const Candle> candles);

// The requests computed and written one by one; only one request's series are held. The
// scratch memory of the computation stays with the thread for its next call, until
// release_indicator_scratch.
std::string indicator_answer_columns(std::span<const Candle> candles,
                                     std::span<const indicators::IndicatorRequest> requests, std::string_view up_color,
                                     std::string_view down_color);

// The JSON answer (indicators::indicator_answer_json) computed the same way.
std::string indicator_answer_kept_json(std::span<const Candle> candles,
                                       std::span<const indicators::IndicatorRequest> requests,
                                       std::string_view up_color, std::string_view down_color);

// Gives back the scratch memory the threads keep (of threads in a call: at their next).
void release_indicator_scratch();

// Results already computed from `candles`, written in columns.
std::string write_indicator_columns(std::span<const indicators::IndicatorResult> results,
                                    std::span<const Candle> candles);

}  // namespace quorvel
