#pragma once
// The daily bars of one instrument from one named daily provider ("tickflow", "tencent",
// "yahoo", "fuyao"). Touches neither provider health nor the store nor the caches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "market/provider_error.hpp"

namespace quorvel {

struct AppState;

inline constexpr int TICKFLOW_DAILY_COUNT = 2500;
inline constexpr int TENCENT_DAILY_COUNT = 1000;
inline constexpr std::int64_t YAHOO_DAILY_YEARS = 10;
inline constexpr std::int64_t FUYAO_DAILY_SPAN_MS = 9LL * 365 * 86'400'000;
// 1990-12-01 00:00 UTC: the earliest date asked of Fuyao.
inline constexpr std::int64_t FUYAO_HISTORY_FLOOR_MS = 660'009'600'000;

// `api_key` is the trimmed Fuyao key (may be empty); `before` (Unix ms) asks only for
// history up to that instant. At most one request of its own (Fuyao: its own procedure).
// Bars come as the provider's parser made them; failures are classified ProviderErrors.
boost::asio::awaitable<ProviderResult<CandleList>> fetch_daily_candles(AppState& state, std::string provider,
                                                                       std::string thscode, std::string adjust,
                                                                       std::string api_key,
                                                                       std::optional<std::int64_t> before);

// The China-time date of `before_ms` as "%Y-%m-%d"; empty outside the calendar.
std::string tencent_end_date(std::int64_t before_ms);

}  // namespace quorvel
