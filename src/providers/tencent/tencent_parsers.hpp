#pragma once
// The two Tencent answers: "v_{symbol}=\"f0~f1~...\";" quote lines and the adjusted daily
// K-line JSON.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"
#include "util/result.hpp"

namespace quorvel {

// The symbols of one fetch in input order, each with the code (trimmed, upper-cased) that
// produced it; each symbol once (the first code wins).
class TencentSymbolTable {
public:
  // False when the symbol is already there.
  bool add(std::string symbol, std::string code);
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  const std::string* code_of(std::string_view symbol) const;
  bool empty() const { return pairs_.empty(); }

private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::unordered_map<std::string, std::size_t> index_;
};

// One quote per line of a symbol in the table with at least 38 "~" fields and a price or
// previous close; A-share volumes (lots) and turnovers (10,000s) are scaled to units.
// Field 30 is China time; a quote without a readable time is stamped `now_ms`.
std::vector<QuoteSnapshot> parse_tencent_quotes(std::string_view text, const TencentSymbolTable& table,
                                                std::int64_t now_ms = unix_now_ms());

// The "qfqday" ("qfq"), "hfqday" ("hfq") or "day" series of `symbol`, falling back to
// "day"; ascending, one bar per date. Fails with "腾讯日K未返回 {} 数据",
// "腾讯日K {} 缺少 K 线数组" or "腾讯日K {} 未返回有效数据".
Result<CandleList> parse_tencent_daily_candles(const nlohmann::json& answer, std::string_view symbol,
                                               std::string_view adjustment_key, bool volume_in_lots);

}  // namespace quorvel
