#pragma once
// One candle request routed to its sources: the crypto source, the Sina sources for FX,
// metals and futures, the Sina and Yahoo minute sources, or the daily provider chain with
// the stored candles. Every answer is placed in the candle-series cache; stored candles
// are answered at once (a stale or adjustment-changed series is refreshed in the
// background); when every source fails, stored candles, else demo bars, are answered.
// When nothing answers within the first-answer deadline, stored bars (else demo bars)
// are answered and the fetch goes on: its real bars follow as "candles-updated". The only
// error is a store read that fails.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "market/candles_response.hpp"
#include "util/result.hpp"

namespace quorvel {

struct App;
struct AppState;

using CandlesResult = Result<CandlesResponse>;

inline constexpr std::string_view INTRADAY_DAILY_NOTE =
    "当前免费 TickFlow 与扶摇公开接口均仅提供日线及以上周期 (1D/1W/1M/1Y)，已自动展示日线数据。";
inline constexpr std::string_view METALS_DAILY_NOTE =
    "当前贵金属/国际期货免费接口仅提供日线及以上周期，已自动展示日线数据。";
inline constexpr std::string_view CRYPTO_CACHE_NOTE = "拉取加密最新行情失败，已回退本地缓存";
inline constexpr std::string_view GLOBAL_CACHE_NOTE = "拉取外汇/贵金属最新行情失败，已回退本地缓存";
inline constexpr std::string_view CHAIN_CACHE_NOTE = "拉取最新行情失败，已回退本地缓存";
inline constexpr std::string_view DEMO_NOTE = "所有行情数据源均不可用，已临时展示演示数据";
inline constexpr std::string_view DEMO_INTRADAY_NOTE =
    "所有行情数据源均不可用，已临时展示演示数据（演示数据只有日线，并非所选分钟周期）";
inline constexpr std::uint64_t CRYPTO_CANDLE_LIMIT = 1000;

// `thscode`, `timeframe` and `adjust` are the request's texts exactly as sent (they key
// the cache and are echoed). `force` skips stored candles and health gates; `intraday` is
// is_intraday_timeframe(timeframe); `note` the caller's note. `app`, when given, lets a
// stale stored answer start its background refresh.
boost::asio::awaitable<CandlesResult> route_candles(AppState& state, App* app, std::string thscode,
                                                    std::string timeframe, std::string adjust, bool force,
                                                    bool intraday, std::optional<std::string> note);

inline CandlesResult clone_candles_result(const CandlesResult& r) { return r; }

}  // namespace quorvel
