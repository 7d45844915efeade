#pragma once
// The two Sina minute-bar answers: forex (a JSON array inside script text, members
// "d","o","h","l","c") and A-share (a JSON array, members "day","open","high","low",
// "close","volume","amount").

#include <cstdint>
#include <optional>
#include <string_view>

#include "market/candle.hpp"
#include "util/result.hpp"

namespace quorvel {

// Unix milliseconds of a trimmed "%Y-%m-%d %H:%M:%S" read in China time, or nothing.
std::optional<std::int64_t> parse_china_datetime_ms(std::string_view text);

// Bars ascending by date_ms, one per minute (the first of equal minutes stays). Rows
// without a readable time or a close above 0 are skipped. Fails with
// "新浪外汇分钟线格式异常", "新浪外汇分钟线缺少结束符" or "解析新浪外汇分钟线 JSON 失败: {}".
Result<CandleList> parse_sina_fx_minute_candles(std::string_view text);

// The same rules; a body that is not a JSON array fails with "解析 A 股分钟 K 线失败: {}".
Result<CandleList> parse_sina_cn_minute_candles(std::string_view body);

}  // namespace quorvel
