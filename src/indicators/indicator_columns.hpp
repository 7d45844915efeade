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

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// FNV-1a over the 32-bit halves (low half first) of each bar's time (as a double), open,
// high, low, close, volume and turnover, in bar order.
std::uint32_t bar_fingerprint(std::span<const Candle> candles);

// Whether the answer carries the bar times, or leaves them to a caller that holds the bars
// and checks them by "bars" and "check" (a series' own "times" are always written).
enum class TimesList { sent, left_out };

// The answer written result by result, so that each result's series can be released as
// soon as they are written. `reserve` bytes are set aside at the start.
class IndicatorColumnsWriter {
public:
  IndicatorColumnsWriter(std::span<const Candle> candles, std::size_t reserve, TimesList times = TimesList::sent);
  ~IndicatorColumnsWriter();
  void add(const IndicatorResult& r);
  std::string finish() &&;

  // What an answer of this many requests on this many bars sets aside.
  static std::size_t reserve_for(std::size_t bars, std::size_t requests);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Results already computed from `candles`, written in columns.
std::string write_indicator_columns(std::span<const IndicatorResult> results, std::span<const Candle> candles,
                                    TimesList times = TimesList::sent);

}  // namespace quorvel::indicators
