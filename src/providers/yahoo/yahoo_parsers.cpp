/*
 * Reads Yahoo's chart and search answers into quotes, candles and ticker entries. The small lookup
 * helpers return null or nothing when a member is missing or has the wrong type, so the parsers
 * can chain them and decide once whether to fail, skip or fall back. Daily and minute bars share
 * parse_chart_bars and differ in their texts, dating and adjustment. The pointers used along the
 * way refer into the caller's answer and are not kept in the results, which own their data.
 */
#include "providers/yahoo/yahoo_parsers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "market/candle_dedup.hpp"
#include "providers/wire/wire_json.hpp"

namespace quorvel {

namespace {

using nlohmann::json;
using wire::json_member;

// Null passes through, so a failed lookup can be handed straight in.
const json* first_element(const json* v) { return v && v->is_array() && !v->empty() ? &(*v)[0] : nullptr; }

// "/chart/result/0"
const json* chart_result(const json& answer) {
  const json* chart = json_member(answer, "chart");
  return chart ? first_element(json_member(*chart, "result")) : nullptr;
}

// Prices must be JSON numbers, finite and above zero. Texts are not converted, and zero counts as
// missing, which lets callers put a fallback in its place.
std::optional<double> usable_price(const json* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) && d > 0 ? std::optional<double>(d) : std::nullopt;
}

// The column must be null or an array. One shorter than the close column simply has no value at
// the later indexes.
std::optional<double> usable_at(const json* arr, std::size_t i) {
  return arr && i < arr->size() ? usable_price(&(*arr)[i]) : std::nullopt;
}

const json* array_member(const json* obj, std::string_view key) {
  const json* v = obj ? json_member(*obj, key) : nullptr;
  return v && v->is_array() ? v : nullptr;
}

// A code without a dot is returned whole, because substr accepts npos as its length.
std::string ticker_of(std::string_view code) { return std::string(code.substr(0, code.find('.'))); }

// One text for each step at which reading can stop, so that the shared code reports in the words
// of the daily or the minute parser.
struct BarTexts {
  const char* no_result;
  const char* no_timestamps;
  const char* no_quote;
  const char* no_data;
};

// ExchangeDay reduces a time to its date at the exchange; Instant keeps it to the second.
enum class Dating { ExchangeDay, Instant };

// The steps both bar parsers share; `adjust_forward` applies the "adjclose" factor.
Result<CandleList> parse_chart_bars(const json& answer, const BarTexts& texts, Dating dating, bool adjust_forward) {
  const json* result = chart_result(answer);
  if (result == nullptr) return err(texts.no_result);
  const json* stamps = array_member(result, "timestamp");
  if (!result->is_object() || stamps == nullptr) return err(texts.no_timestamps);
  const json* indicators = json_member(*result, "indicators");
  const json* quote = indicators ? first_element(json_member(*indicators, "quote")) : nullptr;
  if (quote == nullptr) return err(texts.no_quote);
  const json* opens = array_member(quote, "open");
  const json* highs = array_member(quote, "high");
  const json* lows = array_member(quote, "low");
  const json* closes = array_member(quote, "close");
  const json* volumes = array_member(quote, "volume");

  // Stays null for minute bars and for adjustments other than forward, and null means that no bar
  // is scaled.
  const json* adjcloses = nullptr;
  // Five hours west of UTC, used when gmtoffset is missing or is not an integer.
  std::int64_t offset = -18'000;
  if (dating == Dating::ExchangeDay) {
    if (adjust_forward && indicators) {
      const json* adj = first_element(json_member(*indicators, "adjclose"));
      adjcloses = array_member(adj, "adjclose");
    }
    const json* meta = json_member(*result, "meta");
    const json* gmt = meta ? json_member(*meta, "gmtoffset") : nullptr;
    if (gmt) offset = wire::json_int64(*gmt).value_or(-18'000);
    // An offset of a day or more cannot be right, and China time takes its place. The bound also
    // limits what is added to the time further down.
    if (offset < -86'399 || offset > 86'399) offset = CHINA_OFFSET_SECS;
  }
  // Days of the calendar's range (years -32767 ... 32767).
  constexpr std::int64_t kFirstDay = date::sys_days(date::year::min() / date::January / 1).time_since_epoch().count();
  constexpr std::int64_t kLastDay = date::sys_days(date::year::max() / date::December / 31).time_since_epoch().count();

  CandleList out;
  out.reserve(stamps->size());
  // Bars need both a time and a close, so the shorter array sets the end. Without closes the loop
  // does not run and the no-data text is returned.
  const std::size_t n = closes ? std::min(stamps->size(), closes->size()) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto t = wire::json_int64((*stamps)[i]);
    if (!t) continue;
    const auto close = usable_price(&(*closes)[i]);
    if (!close) continue;
    double o = usable_at(opens, i).value_or(*close);
    double c = *close;
    // High and low start from open and close and can only be widened, so a reported high of 9 with
    // both at 10 leaves the high at 10.
    double h = std::max(o, c), l = std::min(o, c);
    if (const auto hi = usable_at(highs, i)) h = std::max(h, *hi);
    if (const auto lo = usable_at(lows, i)) l = std::min(l, *lo);
    double volume = 0;
    if (volumes && i < volumes->size() && (*volumes)[i].is_number()) {
      const double v = (*volumes)[i].get<double>();
      if (std::isfinite(v) && v > 0) volume = v;
    }
    Candle bar;
    if (dating == Dating::ExchangeDay) {
      // The offset is at most 86,399, so after this test the sum cannot pass the upper end of 64
      // bits.
      if (*t > std::numeric_limits<std::int64_t>::max() - 86'400) continue;
      // Rounding down also gives the right day before 1970. For example 1,704,223,800 - 18,000
      // falls in day 19,724, which is January 2, 2024; midnight of that date in China is
      // 1,704,124,800,000 ms.
      const std::int64_t day = floor_div(*t + offset, SECS_PER_DAY);
      // Besides keeping to the calendar, this bounds the multiplication below.
      if (day < kFirstDay || day > kLastDay) continue;
      bar.date_ms = day * 86'400'000 - CHINA_OFFSET_SECS * 1000;
      bar.time = bar.date_ms / 1000;
      if (adjcloses && i < adjcloses->size() && (*adjcloses)[i].is_number()) {
        const double adj = (*adjcloses)[i].get<double>();
        if (std::isfinite(adj) && adj > 0) {
          // The factor needs the raw close, so it is taken before c is replaced: adjclose 5 over
          // close 10 halves the other prices. Storing adj itself, not c * f, keeps the close free
          // of rounding.
          const double f = adj / c;
          o *= f;
          h *= f;
          l *= f;
          c = adj;
          // Rounding in the products can leave the high a hair below the close or the low above
          // it, so the order is restored.
          h = std::max({o, h, l, c});
          l = std::min({o, h, l, c});
        }
      }
    } else {
      // The largest number of seconds that still fits 64 bits once multiplied by 1,000; times
      // beyond it on either side are skipped.
      constexpr std::int64_t kMaxSecs = std::numeric_limits<std::int64_t>::max() / 1000;
      if (*t > kMaxSecs || *t < -kMaxSecs) continue;
      bar.time = *t;
      bar.date_ms = *t * 1000;
    }
    bar.open = o;
    bar.high = h;
    bar.low = l;
    bar.close = c;
    bar.volume = volume;
    out.push_back(bar);
  }
  // Sorted first, then thinned out. Where a date repeats, the row that came first in the answer is
  // expected to remain, so the sort must not swap rows of equal date.
  sort_candles_by_date(out);
  dedup_candles_by_date(out);
  // Reached with no rows when the answer is well formed but each bar was skipped.
  if (out.empty()) return err(texts.no_data);
  return out;
}

}  // namespace

Result<QuoteSnapshot> parse_yahoo_snapshot(const json& answer, std::string_view code, std::int64_t now_ms) {
  const json* result = chart_result(answer);
  const json* meta = result ? json_member(*result, "meta") : nullptr;
  const std::string c(code);
  if (meta == nullptr) return err("Yahoo 快照未返回 " + c + " meta");
  const auto price = usable_price(json_member(*meta, "regularMarketPrice"));
  if (!meta->is_object() || !price) return err("Yahoo 快照 " + c + " 缺少有效价格");
  // Presence decides, not usability: a null chartPreviousClose still blocks previousClose, and the
  // price then stands in, which makes the change 0.
  const json* prev_v = json_member(*meta, "chartPreviousClose");
  if (prev_v == nullptr) prev_v = json_member(*meta, "previousClose");
  const double prev = usable_price(prev_v).value_or(*price);
  const double open = usable_price(json_member(*meta, "regularMarketOpen")).value_or(*price);
  // The fallbacks rest on the open, which may itself be the price. With price 10 and open 12 the
  // high is 12 and the low 10.
  const double high = usable_price(json_member(*meta, "regularMarketDayHigh")).value_or(std::max(*price, open));
  const double low = usable_price(json_member(*meta, "regularMarketDayLow")).value_or(std::min(*price, open));
  double volume = 0;
  if (const json* v = json_member(*meta, "regularMarketVolume"); v && v->is_number()) {
    const double d = v->get<double>();
    if (std::isfinite(d) && d >= 0) volume = d;
  }
  std::int64_t ts = now_ms;
  if (const json* t = json_member(*meta, "regularMarketTime")) {
    const auto secs = wire::json_int64(*t);
    // Times up to 1,000,000,000 seconds are not believed and leave now_ms in place; the upper
    // bound keeps the multiplication within 64 bits.
    if (secs && *secs > 1'000'000'000 && *secs <= std::numeric_limits<std::int64_t>::max() / 1000) ts = *secs * 1000;
  }
  QuoteSnapshot q;
  q.thscode = c;
  q.ticker = ticker_of(code);
  q.last_price = *price;
  q.price_change = *price - prev;
  // From 8 to 10 this gives 2 / 8 * 100 = 25 percent.
  q.price_change_ratio_pct = prev > 0 ? (*price - prev) / prev * 100 : 0.0;
  q.open_price = open;
  q.high_price = high;
  q.low_price = low;
  q.prev_price = prev;
  q.volume = volume;
  q.turnover = 0;
  q.timestamp = ts;
  return q;
}

Result<CandleList> parse_yahoo_daily_candles(const json& answer, std::string_view adjust) {
  static constexpr BarTexts texts{"Yahoo 日K未返回 chart.result", "Yahoo 日K缺少 timestamp 数组",
                                  "Yahoo 日K缺少 indicators.quote", "Yahoo 日K未返回有效数据"};
  // Any word other than exactly "forward" yields raw prices.
  return parse_chart_bars(answer, texts, Dating::ExchangeDay, adjust == "forward");
}

Result<CandleList> parse_yahoo_intraday_candles(const json& answer) {
  static constexpr BarTexts texts{"Yahoo 分钟K未返回 chart.result", "Yahoo 分钟K缺少 timestamp 数组",
                                  "Yahoo 分钟K缺少 indicators.quote", "Yahoo 分钟K未返回有效数据"};
  return parse_chart_bars(answer, texts, Dating::Instant, false);
}

std::vector<TickerInfo> parse_yahoo_search_results(const json& answer) {
  std::vector<TickerInfo> out;
  const json* quotes = json_member(answer, "quotes");
  if (quotes == nullptr || !quotes->is_array()) return out;
  static constexpr std::string_view kUs[] = {"NMS", "NGM", "NCM", "NYQ", "NYS", "NAS", "ASE", "PCX", "BTS"};
  // Removes the ending as often as it occurs: "700.HK.HK" also becomes "700".
  auto strip_all = [](std::string s, std::string_view suffix) {
    while (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
    return s;
  };
  for (const auto& e : *quotes) {
    if (!e.is_object()) continue;
    const json* type = json_member(e, "quoteType");
    const json* symbol = json_member(e, "symbol");
    const json* exchange = json_member(e, "exchange");
    // The types are checked before get_ref, which throws on a mismatch; one odd entry is skipped
    // and the rest of the list survives.
    if (!type || !type->is_string() || !symbol || !symbol->is_string() || !exchange || !exchange->is_string()) continue;
    const auto& t = type->get_ref<const std::string&>();
    // Other kinds, such as funds, get no asset name and are dropped.
    const char* asset = t == "EQUITY" ? "STOCK" : t == "ETF" ? "ETF" : t == "INDEX" ? "INDEX" : nullptr;
    if (asset == nullptr) continue;
    const auto& ex = exchange->get_ref<const std::string&>();
    const auto& sym = symbol->get_ref<const std::string&>();

    TickerInfo info;
    if (std::find(std::begin(kUs), std::end(kUs), ex) != std::end(kUs)) {
      std::string s = sym;
      // The reverse of the mapping in to_yahoo_symbol: BRK-B becomes BRK.B.US again.
      std::replace(s.begin(), s.end(), '-', '.');
      // The two empty fields are name and asset type, filled in after the exchange has been
      // settled.
      info = {s + ".US", s, "", "US", "", "USD"};
    } else if (ex == "HKG") {
      std::string c = strip_all(sym, ".HK");
      // Short numbers are padded to five digits, so 700 becomes 00700 and 9988 becomes 09988.
      // Symbols with letters or five and more digits stay as they are.
      if (!c.empty() && c.size() < 5 && c.find_first_not_of("0123456789") == std::string::npos)
        c.insert(0, 5 - c.size(), '0');
      info = {c + ".HK", c, "", "HK", "", "HKD"};
    } else if (ex == "SHH") {
      const std::string c = strip_all(sym, ".SS");
      info = {c + ".SH", c, "", "SH", "", "CNY"};
    } else if (ex == "SHZ") {
      const std::string c = strip_all(sym, ".SZ");
      info = {c + ".SZ", c, "", "SZ", "", "CNY"};
    } else {
      continue;
    }
    // A shortname that is present but null still keeps longname from being tried; the entry is
    // then named by its Yahoo symbol.
    const json* name = json_member(e, "shortname");
    if (name == nullptr) name = json_member(e, "longname");
    info.name = name && name->is_string() ? name->get<std::string>() : sym;
    info.asset_type = asset;
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace quorvel
