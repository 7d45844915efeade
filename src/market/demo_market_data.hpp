#pragma once
// Deterministic demo bars and quotes for when no source can deliver anything. The
// series depends only on the code and the China-time date, so a reload shows no jump.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"

namespace quorvel {

inline constexpr std::size_t DEMO_BAR_COUNT = 520;

// 520 weekday bars ending today (or the last Friday), ascending.
CandleList demo_candles(std::string_view thscode, std::int64_t now_ms = unix_now_ms());

// One quote per code, in order, from the last two demo bars.
std::vector<QuoteSnapshot> demo_snapshots(const std::vector<std::string>& codes, std::int64_t now_ms = unix_now_ms());

}  // namespace quorvel
