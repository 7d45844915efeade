/*
 * Reads Tencent's two answer formats, the '~'-separated quote lines and the daily K-line JSON,
 * into the program's quotes and candles. Both treat a price that isn't positive as absent and fill
 * it from its neighbours: a quote's last price from the previous close, a bar's open from its
 * close. Lines and rows that can't be used are skipped one by one. Quote parsing may thus return
 * an empty list, while the K-line parser fails when no bar is left. The symbol table has to be
 * filled before quotes are parsed, as lines of unknown symbols are ignored.
 */
#include "providers/tencent/tencent_parsers.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "market/candle_dedup.hpp"
#include "providers/wire/wire_json.hpp"
#include "providers/wire/wire_lines.hpp"
#include "providers/wire/wire_numbers.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

// The highest field read is 37, so a line needs at least 38 pieces.
constexpr std::size_t kMinQuoteFields = 38;

double field_number(std::string_view f) { return finite_or_zero(f); }

// A field whose trimmed text reads: its finite value (0 when not finite); else nothing.
std::optional<double> field_if_readable(std::string_view f) {
  const auto v = read_trimmed_decimal(f);
  if (!v) return std::nullopt;
  return std::isfinite(*v) ? *v : 0.0;
}

// Accepts fourteen digits, or a date and time written with '/' or with '-', tried in that order.
// Empty or unreadable text gives `now_ms`. Fourteen digits that form no valid time are not tried
// in the other forms.
std::int64_t quote_time_ms(std::string_view raw, std::int64_t now_ms) {
  const std::string_view t = trim_ws(raw);
  if (t.empty()) return now_ms;
  std::optional<std::int64_t> ms;
  if (t.size() == 14 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    ms = wire::china_compact_datetime_ms(t);
  else if (!(ms = wire::china_datetime_ms(t, '/'))) ms = wire::china_datetime_ms(t, '-');
  return ms.value_or(now_ms);
}

// The ticker comes from the requested code, not from the padded symbol, so "700.HK" stays "700"
// although "hk00700" was asked for.
std::string ticker_of(const std::string& code) {
  const std::size_t dot = code.find('.');
  return dot == std::string::npos ? code : code.substr(0, dot);
}

// A K-line element: a trimmed text read as a number (0 when it does not read), a JSON
// number, else 0.
double kline_value(const nlohmann::json& v) {
  if (v.is_string()) return read_trimmed_decimal(v.get_ref<const std::string&>()).value_or(0.0);
  if (v.is_number()) return v.get<double>();
  return 0.0;
}

}  // namespace

bool TencentSymbolTable::add(std::string symbol, std::string code) {
  if (index_.contains(symbol)) return false;
  // Stores a position and not a pointer, because growing `pairs_` moves its elements. It must run
  // before the emplace_back below, while size() is still the new pair's index and `symbol` has not
  // been moved from.
  index_.emplace(symbol, pairs_.size());
  pairs_.emplace_back(std::move(symbol), std::move(code));
  return true;
}

// The pointer leads into `pairs_`, so a later add() may invalidate it; nullptr means the symbol
// was not asked for.
const std::string* TencentSymbolTable::code_of(std::string_view symbol) const {
  const auto it = index_.find(std::string(symbol));
  return it == index_.end() ? nullptr : &pairs_[it->second].second;
}

std::vector<QuoteSnapshot> parse_tencent_quotes(std::string_view text, const TencentSymbolTable& table,
                                                std::int64_t now_ms) {
  std::vector<QuoteSnapshot> out;
  std::vector<std::string_view> f;
  // One buffer serves all lines, which saves an allocation per line.
  f.reserve(96);
  wire::for_each_trimmed_line(text, [&](std::string_view line) {
    const auto a = wire::read_assignment(line, "v_");
    if (!a) return;
    const std::string* code = table.code_of(a->symbol);
    if (code == nullptr || a->value.empty()) return;
    // A line cut short (a body that ended inside a field) lacks its closing quote: its
    // last field may be a number cut in half.
    if (!trim_ws(line).ends_with('"') && !trim_ws(line).ends_with("\";")) return;
    // Fields past 37 are never read: the 39th piece holds the rest of the line.
    wire::split_into(a->value, '~', f, kMinQuoteFields + 1);
    if (f.size() < kMinQuoteFields) return;
    // Field 2 is the ticker: any other text means the fields have moved (or the line is
    // another instrument's), and every number would be read from the wrong place.
    if (f[2] != std::string_view(a->symbol).substr(2)) return;

    const double price = field_number(f[3]);
    const double prev = field_number(f[4]);
    const double open = field_number(f[5]);
    // Written as a negation so that a quote passes only when one of the two prices is really
    // positive.
    if (!(price > 0 || prev > 0)) return;
    // With a price of 0 and a previous close of 10, the last price becomes 10. With no previous
    // close the last price stands in for it, so a computed change is 0.
    const double last = price > 0 ? price : prev;
    const double open2 = open > 0 ? open : last;
    const double prev2 = prev > 0 ? prev : last;
    const double hi = field_number(f[33]);
    const double lo = field_number(f[34]);
    // Without a reported high or low, the range spans last and open: last 10 and open 10.2 give a
    // high of 10.2 and a low of 10.
    const double high = hi > 0 ? hi : std::max(last, open2);
    const double low = lo > 0 ? lo : std::min(last, open2);
    // The reported change wins whenever it reads, even when it is 0; only an unreadable field is
    // computed. Last 10.5 and previous close 10 give 0.5 and 5 percent.
    const double change = field_if_readable(f[31]).value_or(last - prev2);
    const double percent = field_if_readable(f[32]).value_or(prev2 > 0 ? (last - prev2) / prev2 * 100 : 0.0);
    const bool hk = a->symbol.starts_with("hk");

    QuoteSnapshot q;
    q.thscode = *code;
    q.ticker = ticker_of(*code);
    q.last_price = last;
    q.price_change = change;
    q.price_change_ratio_pct = percent;
    q.open_price = open2;
    q.high_price = high;
    q.low_price = low;
    q.prev_price = prev2;
    // For an A-share, 1,234 lots become 123,400 shares and a turnover field of 5,678 becomes
    // 56,780,000; Hong Kong figures are taken as they are.
    q.volume = field_number(f[36]) * (hk ? 1 : 100);
    q.turnover = field_number(f[37]) * (hk ? 1 : 10'000);
    q.timestamp = quote_time_ms(f[30], now_ms);
    out.push_back(std::move(q));
  });
  return out;
}

Result<CandleList> parse_tencent_daily_candles(const nlohmann::json& answer, std::string_view symbol,
                                               std::string_view adjustment_key, bool volume_in_lots) {
  const std::string sym(symbol);
  const char* series_key = adjustment_key == "qfq" ? "qfqday" : adjustment_key == "hfq" ? "hfqday" : "day";
  const nlohmann::json* data = wire::json_member(answer, "data");
  const nlohmann::json* entry = data ? wire::json_member(*data, sym) : nullptr;
  if (entry == nullptr) return err("腾讯日K未返回 " + sym + " 数据");
  const nlohmann::json* series = wire::json_member(*entry, series_key);
  // The returned candles don't show whether the adjusted or the plain series was used.
  if (series == nullptr || !series->is_array()) series = wire::json_member(*entry, "day");
  if (series == nullptr || !series->is_array()) return err("腾讯日K " + sym + " 缺少 K 线数组");

  CandleList out;
  out.reserve(series->size());
  for (const auto& row : *series) {
    if (!row.is_array() || row.size() < 6 || !row[0].is_string()) continue;
    const auto date_ms = wire::china_date_ms(trim_ws(row[0].get_ref<const std::string&>()));
    if (!date_ms) continue;
    const double open = kline_value(row[1]);
    // The close stands right after the open, ahead of high and low; elements past the sixth are
    // ignored.
    const double close = kline_value(row[2]);
    const double high = kline_value(row[3]);
    const double low = kline_value(row[4]);
    const double volume = kline_value(row[5]);
    // The finite test is needed as well, since infinity would pass the comparison with 0. A usable
    // close is required because the other prices fall back on it.
    if (!(std::isfinite(close) && close > 0)) continue;
    const double open2 = open > 0 ? open : close;
    Candle c;
    c.date_ms = *date_ms;
    c.time = *date_ms / 1000;
    c.open = open2;
    c.close = close;
    // Widens the high to cover open and close: high 0, open 10 and close 10.5 give 10.5.
    c.high = wire::max_ignoring_nan({high, open2, close});
    // The low needs its own check, because a missing one reads as 0 and would win the minimum.
    c.low = low > 0 ? wire::min_ignoring_nan({low, open2, close}) : std::min(open2, close);
    c.volume = volume_in_lots ? volume * 100 : volume;
    c.turnover = 0;
    out.push_back(c);
  }
  if (out.size() > 1) {
    // Sorting comes first, so that bars of the same date are neighbours when duplicates are
    // removed.
    sort_candles_by_date(out);
    dedup_candles_by_date(out);
  }
  if (out.empty()) return err("腾讯日K " + sym + " 未返回有效数据");
  return out;
}

}  // namespace quorvel
