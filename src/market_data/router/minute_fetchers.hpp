#pragma once
// The four requests the candle router builds itself: Sina forex minute bars, Sina forex
// and global-futures day lines, Sina A-share minute bars and Yahoo minute bars. Each
// answers bars or its failure text and keeps provider health as its source requires.

#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;

inline constexpr int SINA_FX_MINUTE_DATALEN = 600;
inline constexpr int SINA_CN_MINUTE_DATALEN = 900;
inline constexpr std::string_view SINA_CN_MINUTE_PATH = "/cn/api/json_v2.php/CN_MarketDataService.getKLineData";

// 5, 15, 30 or 60 for "5m", "15m", "30m", "60m"; 0 for any other base.
int sina_minute_scale(std::string_view base_timeframe);

// Built-in forex rows only; "1m" and metals are refused before any request. Only an HTTP
// status failure counts against "sina_global"; a success records its latency.
boost::asio::awaitable<Result<CandleList>> fetch_sina_fx_minute_candles(AppState& state, std::string thscode,
                                                                        std::string base_timeframe);

// The forex or global-futures day line of a built-in row; every failure but an empty
// answer counts against "sina_global".
boost::asio::awaitable<Result<CandleList>> fetch_sina_global_daily_candles(AppState& state, std::string thscode);

// A-share minute bars; every failure (a refusal included) counts against
// "sina_cn_minute", a success records the time since `started`.
boost::asio::awaitable<Result<CandleList>> fetch_sina_cn_minute_candles(AppState& state, std::string thscode,
                                                                        std::string base_timeframe,
                                                                        std::chrono::steady_clock::time_point started);

// Yahoo minute bars; Timeout, RateLimited and Upstream failures count against
// "yahoo:{scope}", a non-empty answer records the time since `started`.
boost::asio::awaitable<Result<CandleList>> fetch_yahoo_intraday_candles(AppState& state, std::string thscode,
                                                                        std::string base_timeframe, std::string scope,
                                                                        std::chrono::steady_clock::time_point started);

}  // namespace quorvel
