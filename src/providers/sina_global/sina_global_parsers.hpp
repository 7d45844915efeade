#pragma once
// The Sina global answers: "var hq_str_{symbol}=\"...\";" quote lines (futures and forex
// layouts), the forex day line `var("rec|rec|...")` and the global-futures day line (a
// JSON array inside a script).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"
#include "providers/sina_global/global_instruments.hpp"
#include "util/result.hpp"

namespace quorvel {

// The distinct quote symbols of one fetch, in first-seen order, each with its row.
class SinaQuoteSymbolMap {
public:
  bool add(const GlobalInstrument& row);  // false when its symbol is already there
  const std::vector<std::string_view>& symbols() const { return symbols_; }
  const GlobalInstrument* row_of(std::string_view symbol) const;
  bool empty() const { return symbols_.empty(); }

private:
  std::vector<std::string_view> symbols_;
  std::unordered_map<std::string_view, const GlobalInstrument*> rows_;
};

// One quote per line of a known symbol with a positive last price; every quote is
// stamped `now_ms`. Quote symbols beginning "hf_" read the futures layout (last 0, high 4,
// low 5, previous close 7, open 8), the others the forex layout (last 1 or else 8,
// previous close 3, open 5, high 6, low 7).
std::vector<QuoteSnapshot> parse_sina_hq_quotes(std::string_view text, const SinaQuoteSymbolMap& map,
                                                std::int64_t now_ms = unix_now_ms());

// Unix milliseconds of 00:00 China time of a trimmed "%Y-%m-%d" date, or nothing.
std::optional<std::int64_t> parse_ymd_date(std::string_view text);

// Fails with "新浪外汇日线格式异常" or "新浪外汇日线未找到结束符"; bad records are skipped.
Result<CandleList> parse_sina_fx_daily(std::string_view text);

// Fails with "新浪国际期货日线格式异常", "新浪国际期货日线缺少结束符" or
// "解析新浪国际期货日线 JSON 失败: {}"; bad elements are skipped.
Result<CandleList> parse_sina_futures_daily(std::string_view text);

}  // namespace quorvel
