#pragma once
// Yahoo Finance chart answers (quote metadata, daily and minute bars) and search answers.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"
#include "market/ticker_info.hpp"
#include "util/result.hpp"

namespace quorvel {

// The quote in "/chart/result/0/meta" for `code` (carried unchanged). Fails with
// "Yahoo 快照未返回 {} meta" or "Yahoo 快照 {} 缺少有效价格". Without a usable
// "regularMarketTime" the quote is stamped `now_ms`.
Result<QuoteSnapshot> parse_yahoo_snapshot(const nlohmann::json& answer, std::string_view code,
                                           std::int64_t now_ms = unix_now_ms());

// Daily bars dated by the exchange-local day ("/meta/gmtoffset"), each at 00:00 China time
// of that date; forward-adjusted through "adjclose" when `adjust` is "forward".
Result<CandleList> parse_yahoo_daily_candles(const nlohmann::json& answer, std::string_view adjust);

// Minute bars at their own instants, unadjusted.
Result<CandleList> parse_yahoo_intraday_candles(const nlohmann::json& answer);

// The "quotes" entries of the known exchanges, in answer order; never fails.
std::vector<TickerInfo> parse_yahoo_search_results(const nlohmann::json& answer);

}  // namespace quorvel
