#pragma once
// Demo series stay recognisable wherever their shared list goes (the series cache, the
// result of load_cached_history, every copy of the handle), so no answer built from
// invented prices can claim to come from stored data.

#include <chrono>
#include <optional>
#include <string_view>

#include "market/candle.hpp"

namespace quorvel {

// Shares a list of generated demo bars; the handle answers is_demo_series() true.
SharedCandles share_demo_candles(CandleList candles);
// Shares real bars.
SharedCandles share_candles(CandleList candles);
// Shares `candles` with the origin of `like` (a merged copy of a cached series).
SharedCandles share_candles_like(const SharedCandles& like, CandleList candles);

bool is_demo_series(const SharedCandles& candles);
// How long ago the demo list was made; none for real bars.
std::optional<std::chrono::steady_clock::duration> demo_series_age(const SharedCandles& candles);

// The source of an answer built from a cached series: "demo" or "cache".
std::string_view cached_series_source(const SharedCandles& candles);

}  // namespace quorvel
