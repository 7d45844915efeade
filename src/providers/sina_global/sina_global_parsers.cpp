#include "providers/sina_global/sina_global_parsers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "market/candle_dedup.hpp"
#include "providers/wire/wire_json.hpp"
#include "providers/wire/wire_lines.hpp"
#include "providers/wire/wire_numbers.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

// A field that exists, reads and is finite and > 0.
std::optional<double> usable(const std::vector<std::string_view>& f, std::size_t i) {
  if (i >= f.size()) return std::nullopt;
  const auto v = read_trimmed_decimal(f[i]);
  return v && std::isfinite(*v) && *v > 0 ? v : std::nullopt;
}

// The field's number when it reads and is finite, else 0 (also when it is missing).
double read_value(const std::vector<std::string_view>& f, std::size_t i) {
  return i < f.size() ? finite_or_zero(f[i]) : 0.0;
}

// A futures day-line member: a JSON number, or a text read as it is (0 when it does not
// read); 0 when not finite, missing or of another kind.
double futures_value(const nlohmann::json& e, std::string_view key) {
  const nlohmann::json* v = wire::json_member(e, key);
  if (v == nullptr) return 0;
  const auto d = wire::json_decimal(*v, wire::TextNumbers::AsIs);
  return d && std::isfinite(*d) ? *d : 0.0;
}

void sort_and_dedup(CandleList& bars) {
  if (bars.size() > 1) {
    sort_candles_by_date(bars);
    dedup_candles_by_date(bars);
  }
}

}  // namespace

bool SinaQuoteSymbolMap::add(const GlobalInstrument& row) {
  if (!rows_.emplace(row.quote_symbol, &row).second) return false;
  symbols_.push_back(row.quote_symbol);
  return true;
}

const GlobalInstrument* SinaQuoteSymbolMap::row_of(std::string_view symbol) const {
  const auto it = rows_.find(symbol);
  return it == rows_.end() ? nullptr : it->second;
}

std::vector<QuoteSnapshot> parse_sina_hq_quotes(std::string_view text, const SinaQuoteSymbolMap& map,
                                                std::int64_t now_ms) {
  std::vector<QuoteSnapshot> out;
  std::vector<std::string_view> f;
  wire::for_each_trimmed_line(text, [&](std::string_view line) {
    const auto a = wire::read_assignment(line, "var hq_str_");
    if (!a) return;
    const GlobalInstrument* row = map.row_of(a->symbol);
    if (row == nullptr || a->value.empty()) return;
    wire::split_into(a->value, ',', f);
    double last, prev, open, high, low;
    if (row->quote_symbol.starts_with("hf_")) {
      last = read_value(f, 0);
      prev = usable(f, 7).value_or(last);
      open = usable(f, 8).value_or(prev);
      high = usable(f, 4).value_or(std::max(last, open));
      low = usable(f, 5).value_or(std::min(last, open));
    } else {
      last = usable(f, 1).value_or(f.size() >= 9 ? read_value(f, 8) : 0.0);
      prev = usable(f, 3).value_or(last);
      open = usable(f, 5).value_or(prev);
      high = usable(f, 6).value_or(std::max(last, open));
      low = usable(f, 7).value_or(std::min(last, open));
    }
    if (!(last > 0)) return;
    const double change = last - prev;
    QuoteSnapshot q;
    q.thscode = std::string(row->thscode);
    q.ticker = std::string(row->ticker);
    q.last_price = last;
    q.price_change = change;
    q.price_change_ratio_pct = prev > 0 ? change / prev * 100 : 0.0;
    q.open_price = open;
    q.high_price = high;
    q.low_price = low;
    q.prev_price = prev;
    q.volume = 0;
    q.turnover = 0;
    q.timestamp = now_ms;
    out.push_back(std::move(q));
  });
  return out;
}

std::optional<std::int64_t> parse_ymd_date(std::string_view text) { return wire::china_date_ms(trim_ws(text)); }

Result<CandleList> parse_sina_fx_daily(std::string_view text) {
  const std::size_t open_at = text.find("var(\"");
  if (open_at == std::string_view::npos) return err("新浪外汇日线格式异常");
  const std::size_t from = open_at + 5;
  const std::size_t close_at = text.find("\")", from);
  if (close_at == std::string_view::npos) return err("新浪外汇日线未找到结束符");
  const std::string_view payload = text.substr(from, close_at - from);

  CandleList out;
  std::vector<std::string_view> records, f;
  wire::split_into(payload, '|', records);
  for (std::string_view rec : records) {
    rec = trim_ws(rec);
    if (rec.empty()) continue;
    wire::split_into(rec, ',', f);
    if (f.size() < 5) continue;
    const auto date = parse_ymd_date(f[0]);
    if (!date) continue;
    const auto num = [&](std::size_t i) { return read_trimmed_decimal(f[i]).value_or(0.0); };
    const double open = num(1), x2 = num(2), x3 = num(3), close = num(4);
    if (!(std::isfinite(close) && close > 0)) continue;
    const double o = open > 0 ? open : close;
    Candle c;
    c.date_ms = *date;
    c.time = *date / 1000;
    c.open = o;
    c.high = wire::max_ignoring_nan({x2, x3, o, close});
    c.low = wire::min_ignoring_nan({x2, x3, o, close});
    c.close = close;
    out.push_back(c);
  }
  sort_and_dedup(out);
  return out;
}

Result<CandleList> parse_sina_futures_daily(std::string_view text) {
  const std::size_t first = text.find('[');
  if (first == std::string_view::npos) return err("新浪国际期货日线格式异常");
  const std::size_t last = text.rfind(']');
  if (last == std::string_view::npos || last < first) return err("新浪国际期货日线缺少结束符");
  auto array = wire::parse_json(text.substr(first, last - first + 1));
  if (!array) return err("解析新浪国际期货日线 JSON 失败: " + array.error());

  CandleList out;
  for (const auto& e : *array) {
    const nlohmann::json* d = wire::json_member(e, "date");
    if (d == nullptr || !d->is_string()) continue;
    const auto date = parse_ymd_date(d->get_ref<const std::string&>());
    if (!date) continue;
    const double open = futures_value(e, "open"), high = futures_value(e, "high");
    const double low = futures_value(e, "low"), close = futures_value(e, "close");
    if (!(close > 0)) continue;
    const double o = open > 0 ? open : close;
    const double m = low > 0 ? std::min(low, o) : o;
    Candle c;
    c.date_ms = *date;
    c.time = *date / 1000;
    c.open = o;
    c.high = std::max({high, o, close});
    c.low = std::min(close, m);
    c.close = close;
    c.volume = futures_value(e, "volume");
    out.push_back(c);
  }
  sort_and_dedup(out);
  return out;
}

}  // namespace quorvel
