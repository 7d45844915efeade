/*
 * Turns the answers of both services into the same `Candle` and `QuoteSnapshot` values. Both
 * candle parsers pass their rows through `make_bar`, which drops unusable ones, and end in
 * `sort_and_dedup`; they differ in how they read JSON, Binance rows being streamed and OKX rows
 * taken from a built value. The ticker parsers insist on a positive last price and fill the other
 * fields with fallbacks or 0. Numbers may arrive as JSON numbers or as text, but start times are
 * held to one form per service.
 */
#include "providers/crypto/crypto_parsers.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "json/json_rows.hpp"
#include "market/candle_dedup.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/wire/wire_json.hpp"
#include "util/number_reading.hpp"

namespace quorvel {

namespace {

using Json = nlohmann::json;
using quorvel::json::JsonScalar;
using quorvel::json::kTreeRules;
using quorvel::json::read_json_rows;
using wire::json_member;
using wire::json_number_or_zero;

// Gives null past the end of the row, where indexing a const JSON array would be undefined
// behaviour.
const Json* at(const Json& row, std::size_t i) { return i < row.size() ? &row[i] : nullptr; }

// One bar starting at `t` (Unix ms); none unless t and the close are positive.
std::optional<Candle> make_bar(std::int64_t t, double open, double high, double low, double close, double volume,
                               double quote_volume) {
  // An unreadable time or close arrives here as 0, so this one test drops those rows for both
  // services.
  if (!(t > 0 && close > 0)) return std::nullopt;
  return Candle{t / 1000, t, open, high, low, close, volume, quote_volume};
}

// The numeric reading of a row element seen by the streaming reader.
double scalar_number(std::span<const JsonScalar> row, std::size_t i) {
  if (i >= row.size()) return 0;
  const auto& v = row[i];
  std::optional<double> d;
  // A kind that is neither number nor text, such as null, leaves `d` empty and reads as 0.
  if (v.kind == JsonScalar::Integer || v.kind == JsonScalar::Number) d = v.number;
  else if (v.kind == JsonScalar::String) d = read_trimmed_decimal(v.text);
  return d && std::isfinite(*d) ? *d : 0.0;
}

// Sorting comes first so that rows of one time are neighbours when duplicates are removed.
void sort_and_dedup(CandleList& bars) {
  sort_candles_by_date(bars);
  dedup_candles_by_date(bars);
}

}  // namespace

Result<CandleList> parse_binance_klines(std::string_view body) {
  CandleList out;
  auto read = read_json_rows(body, kTreeRules, [&](std::span<const JsonScalar> row) {
    // Index 7 is the last one read, hence 8 elements. Returning skips this row only; the read goes
    // on.
    if (row.size() < 8) return;
    // A floating-point open time is not rounded: it becomes 0 and `make_bar` drops the row.
    const std::int64_t t = row[0].kind == JsonScalar::Integer ? read_integer<std::int64_t>(row[0].text).value_or(0) : 0;
    if (auto bar = make_bar(t, scalar_number(row, 1), scalar_number(row, 2), scalar_number(row, 3),
                            scalar_number(row, 4), scalar_number(row, 5), scalar_number(row, 7)))
      out.push_back(*bar);
  });
  // Rows gathered before the failure are discarded, so a broken answer never yields a partial
  // list.
  if (!read) return err(wire::capped_error_text(read.error()));
  sort_and_dedup(out);
  return out;
}

CandleList parse_okx_candle_rows(const Json& rows) {
  CandleList out;
  if (!rows.is_array()) return out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    // A row of 7 elements is kept although index 7 is read below; `at` gives null there and the
    // turnover becomes 0.
    if (!row.is_array() || row.size() < 7) continue;
    std::int64_t t = 0;
    // A start given as a JSON number leaves `t` at 0, so the row is dropped.
    if (row[0].is_string()) t = read_integer<std::int64_t>(row[0].get_ref<const std::string&>()).value_or(0);
    if (auto bar = make_bar(t, json_number_or_zero(at(row, 1)), json_number_or_zero(at(row, 2)),
                            json_number_or_zero(at(row, 3)), json_number_or_zero(at(row, 4)),
                            json_number_or_zero(at(row, 5)), json_number_or_zero(at(row, 7))))
      out.push_back(*bar);
  }
  sort_and_dedup(out);
  return out;
}

std::vector<QuoteSnapshot> parse_binance_tickers(const Json& elements) {
  std::vector<QuoteSnapshot> out;
  if (!elements.is_array()) return out;
  for (const auto& e : elements) {
    const Json* sym = json_member(e, "symbol");
    if (!sym || !sym->is_string() || sym->get_ref<const std::string&>().empty()) continue;
    const Json* lp = json_member(e, "lastPrice");
    // Other kinds, such as true or null, are refused before any conversion.
    if (lp == nullptr || !(lp->is_number() || lp->is_string())) continue;
    const auto last = wire::json_decimal(*lp, wire::TextNumbers::Trimmed);
    if (!last || !std::isfinite(*last) || *last <= 0) continue;
    const double prev = json_number_or_zero(json_member(e, "prevClosePrice"));
    const double open = json_number_or_zero(json_member(e, "openPrice"));
    const double high = json_number_or_zero(json_member(e, "highPrice"));
    const double low = json_number_or_zero(json_member(e, "lowPrice"));
    QuoteSnapshot q;
    q.ticker = sym->get<std::string>();
    q.thscode = q.ticker + ".CRYPTO";
    q.last_price = *last;
    q.price_change = json_number_or_zero(json_member(e, "priceChange"));
    q.price_change_ratio_pct = json_number_or_zero(json_member(e, "priceChangePercent"));
    q.open_price = open > 0 ? open : *last;
    q.high_price = high > 0 ? high : *last;
    q.low_price = low > 0 ? low : *last;
    // Falls back to the open as read, not to `q.open_price`: with a last price of 7 and no other
    // field, the open becomes 7 but the previous close stays 0.
    q.prev_price = prev > 0 ? prev : open;
    q.volume = json_number_or_zero(json_member(e, "volume"));
    q.turnover = json_number_or_zero(json_member(e, "quoteVolume"));
    if (const Json* ct = json_member(e, "closeTime")) q.timestamp = wire::json_int64(*ct);
    out.push_back(std::move(q));
  }
  return out;
}

Result<QuoteSnapshot> parse_okx_ticker(const Json& answer, std::string_view code) {
  const Json* data = json_member(answer, "data");
  if (data == nullptr || !data->is_array() || data->empty()) return err("OKX 返回空快照");
  const Json& d = (*data)[0];
  const double last = json_number_or_zero(json_member(d, "last"));
  // A last price of 0 (or none) is no quote, as for Binance.
  if (!std::isfinite(last) || !(last > 0)) return err("OKX 未返回有效现价");
  const double open = json_number_or_zero(json_member(d, "open24h"));
  QuoteSnapshot q;
  // The name comes from the caller's code, not from the answer, so it keeps the form without a
  // dash.
  q.ticker = normalize_crypto_symbol(code);
  q.thscode = q.ticker + ".CRYPTO";
  q.last_price = last;
  q.price_change = last - open;
  // The test avoids a division by zero. With last 9999.99 and open 9000 the ratio is 999.99 / 9000
  // * 100, about 11.11.
  q.price_change_ratio_pct = open > 0 ? (last - open) / open * 100 : 0.0;
  q.open_price = open;
  q.high_price = json_number_or_zero(json_member(d, "high24h"));
  q.low_price = json_number_or_zero(json_member(d, "low24h"));
  q.prev_price = open;  // the 24-hour open stands in for the previous close
  q.volume = json_number_or_zero(json_member(d, "vol24h"));
  q.turnover = json_number_or_zero(json_member(d, "volCcy24h"));
  // Only text is read; a time sent as a JSON number leaves the timestamp unset.
  if (const Json* ts = json_member(d, "ts"); ts && ts->is_string())
    q.timestamp = read_integer<std::int64_t>(ts->get_ref<const std::string&>());
  return q;
}

}  // namespace quorvel
