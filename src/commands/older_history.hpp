#pragma once
// load_more_candles: bars older than the oldest one a chart shows, merged with what is
// known, stored and cached.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;

inline constexpr std::int64_t CN_HISTORY_FLOOR_MS = 660'009'600'000;  // 1990-12-01 00:00 UTC

struct LoadMoreCandlesResponse {
  CandleList candles;
  std::size_t added_count = 0;
  bool has_more = false;
};

std::string serialize_load_more_response(const LoadMoreCandlesResponse& r);

boost::asio::awaitable<Result<LoadMoreCandlesResponse>> load_more_candles(AppState& state, std::string thscode,
                                                                          std::string timeframe, std::string adjust,
                                                                          std::int64_t before_ms);

}  // namespace quorvel
