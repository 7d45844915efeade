#include "providers/market_json.hpp"

namespace quorvel {

namespace {
// Room for one candle object with typical prices.
constexpr std::size_t kCandleBytes = 160;
}  // namespace

void write_candle(json::JsonWriter& w, const Candle& c) {
  w.begin_object()
      .field("time", c.time)
      .field("date_ms", c.date_ms)
      .field("open", c.open)
      .field("high", c.high)
      .field("low", c.low)
      .field("close", c.close)
      .field("volume", c.volume)
      .field("turnover", c.turnover)
      .end_object();
}

void write_candles(json::JsonWriter& w, const CandleList& candles) {
  w.begin_array();
  for (const auto& c : candles) write_candle(w, c);
  w.end_array();
}

std::string serialize_candle(const Candle& c) {
  json::JsonWriter w(kCandleBytes);
  write_candle(w, c);
  return std::move(w).str();
}

void write_candles_response(json::JsonWriter& w, const CandlesResponse& r) {
  w.begin_object()
      .field("thscode", r.thscode)
      .field("timeframe", r.timeframe)
      .field("adjust", r.adjust)
      .field("source", r.source)
      .field("live_merged", r.live_merged);
  w.key("note");
  if (r.note) w.value(*r.note);
  else w.null();
  w.key("candles");
  write_candles(w, r.candles);
  w.end_object();
}

std::string serialize_candles_response(const CandlesResponse& r) {
  json::JsonWriter w(256 + r.candles.size() * kCandleBytes);
  write_candles_response(w, r);
  return std::move(w).str();
}

void write_snapshot(json::JsonWriter& w, const QuoteSnapshot& q) {
  w.begin_object()
      .field("thscode", q.thscode)
      .field("ticker", q.ticker)
      .field("last_price", q.last_price)
      .field("price_change", q.price_change)
      .field("price_change_ratio_pct", q.price_change_ratio_pct)
      .field("open_price", q.open_price)
      .field("high_price", q.high_price)
      .field("low_price", q.low_price)
      .field("prev_price", q.prev_price)
      .field("volume", q.volume)
      .field("turnover", q.turnover);
  w.key("timestamp");
  if (q.timestamp) w.value(*q.timestamp);
  else w.null();
  w.end_object();
}

void write_snapshots(json::JsonWriter& w, const std::vector<QuoteSnapshot>& quotes) {
  w.begin_array();
  for (const auto& q : quotes) write_snapshot(w, q);
  w.end_array();
}

std::string serialize_snapshots(const std::vector<QuoteSnapshot>& quotes) {
  json::JsonWriter w(16 + quotes.size() * 320);
  write_snapshots(w, quotes);
  return std::move(w).str();
}

std::string serialize_ticker_infos(const std::vector<TickerInfo>& tickers) {
  json::JsonWriter w(16 + tickers.size() * 160);
  w.begin_array();
  for (const auto& t : tickers) {
    w.begin_object()
        .field("thscode", t.thscode)
        .field("ticker", t.ticker)
        .field("name", t.name)
        .field("exchange", t.exchange)
        .field("asset_type", t.asset_type)
        .field("currency", t.currency)
        .end_object();
  }
  w.end_array();
  return std::move(w).str();
}

}  // namespace quorvel
