#pragma once
// The compact JSON answer of a list of indicator results.

#include <memory>
#include <span>
#include <string>

#include "indicators/indicator_types.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

// [{"id","kind","pane","series":[{"label","color","style","line_width",
//   "data":[{"time","value"[,"color"]}]}]}], keys in this order. `candles` are the bars
// the results were computed from: their times are written once and copied per point.
std::string write_indicator_results(std::span<const IndicatorResult> results, std::span<const Candle> candles = {});

// The same answer written result by result, so that each result's points can be
// released as soon as they are written. `reserve` bytes are set aside at the start.
class IndicatorAnswerWriter {
public:
  IndicatorAnswerWriter(std::span<const Candle> candles, std::size_t reserve);
  ~IndicatorAnswerWriter();
  void add(const IndicatorResult& r);
  std::string finish() &&;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::indicators
