#pragma once
// Forward-adjusted history that an ex-rights or ex-dividend event has made inconsistent
// with today's quote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"

namespace quorvel {

inline constexpr double ADJUSTMENT_GAP_RATIO = 0.005;
inline constexpr std::string_view ADJUSTMENT_NOTICE =
    "检测到除权除息或复权因子变动，历史前复权价与今日实时价可能存在短暂偏差";

// "forward" history whose last close differs from the quote's previous close by more
// than the gap ratio, with the quote 1 to 10 China days after the last bar.
bool detect_adjustment_change(const CandleList& candles, const QuoteSnapshot& quote, std::string_view adjust,
                              std::int64_t now_ms = unix_now_ms());

// The note with the notice appended ("note；notice") when a change is detected.
std::optional<std::string> adjustment_notice(std::optional<std::string> note, const CandleList& candles,
                                             const std::optional<QuoteSnapshot>& quote, std::string_view adjust,
                                             std::int64_t now_ms = unix_now_ms());

}  // namespace quorvel
