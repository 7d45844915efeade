/*
 * Turns market data into JSON text in two ways. Quotes, instruments and the head of a candle
 * answer go through JsonWriter, while candles are appended straight to a string and either handed
 * to the writer as raw text or joined to the head. Row and column answers share the same head and
 * differ only in the last key and its value. Where the parts are joined by hand, the functions
 * here must add the commas and closing braces themselves.
 */
#include "market/market_json.hpp"

#include <algorithm>

namespace quorvel {

namespace {
// Room for one candle object with typical prices, and for its numbers in columns.
constexpr std::size_t kCandleBytes = 160;
constexpr std::size_t kCandleColumnBytes = 96;
}  // namespace

// Candles are the bulk of every chart answer: their fixed keys go out as literals and
// only the numbers are formatted (by the writer's own number functions).
void append_candle(std::string& out, const Candle& c) {
  // The commas are part of the key literals, so a field put in front of this one has to move the
  // comma along with it.
  out += R"({"time":)";
  json::write_int(out, c.time);
  out += R"(,"date_ms":)";
  json::write_int(out, c.date_ms);
  out += R"(,"open":)";
  json::write_double(out, c.open);
  out += R"(,"high":)";
  json::write_double(out, c.high);
  out += R"(,"low":)";
  json::write_double(out, c.low);
  out += R"(,"close":)";
  json::write_double(out, c.close);
  out += R"(,"volume":)";
  json::write_double(out, c.volume);
  out += R"(,"turnover":)";
  json::write_double(out, c.turnover);
  out += '}';
}

void append_candles(std::string& out, const CandleList& candles) {
  // Reserved once for the whole list, so a long one does not reallocate again and again. It is
  // only an estimate; longer numbers still fit, as the string grows.
  out.reserve(out.size() + 2 + candles.size() * kCandleBytes);
  out += '[';
  for (std::size_t i = 0; i < candles.size(); ++i) {
    if (i) out += ',';
    append_candle(out, candles[i]);
  }
  out += ']';
}

// Goes through serialize_candle, so the layout of a candle is fixed in append_candle alone.
void write_candle(json::JsonWriter& w, const Candle& c) { w.raw(serialize_candle(c)); }

void write_candles(json::JsonWriter& w, const CandleList& candles) {
  // The array is built in a string of its own and then passed on whole. serialize_candles_response
  // avoids this detour by appending to its final buffer.
  std::string text;
  append_candles(text, candles);
  w.raw(text);
}

std::string serialize_candle(const Candle& c) {
  std::string out;
  out.reserve(kCandleBytes);
  append_candle(out, c);
  return out;
}

namespace {

// Everything up to and including the key of the candles.
void write_response_head(json::JsonWriter& w, const CandlesResponse& r, std::string_view candles_key = "candles") {
  // Leaves the object open right after a key. The caller must supply exactly one value and then
  // close the object, or the JSON is broken.
  w.begin_object()
      .field("thscode", r.thscode)
      .field("timeframe", r.timeframe)
      .field("adjust", r.adjust)
      .field("source", r.source)
      .field("live_merged", r.live_merged)
      .field("note", r.note)
      .key(candles_key);
}

// `"key":[v0,v1,...]` of one field of every candle.
template <class Write>
void append_column(std::string& out, std::string_view key, const CandleList& candles, Write write) {
  // The key is written without escaping, so it must be plain text that needs none.
  out += '"';
  out += key;
  out += R"(":[)";
  for (std::size_t i = 0; i < candles.size(); ++i) {
    if (i) out += ',';
    write(out, candles[i]);
  }
  out += ']';
}

}  // namespace

void write_candles_response(json::JsonWriter& w, const CandlesResponse& r) {
  // Here the writer itself closes the object, unlike in the string versions below, which add the
  // brace by hand.
  write_response_head(w, r);
  write_candles(w, r.candles);
  w.end_object();
}

// The answer serves as the head and also supplies the candles, so both overloads give the same
// layout.
std::string serialize_candles_response(const CandlesResponse& r) { return serialize_candles_response(r, r.candles); }

std::string serialize_candles_response(const CandlesResponse& head, const CandleList& candles) {
  // The head comes from the writer; the candles go straight into the same buffer.
  json::JsonWriter w(256);
  write_response_head(w, head);
  // The text is taken out while its object is still open. The array and the closing brace are
  // appended below, and w is not used again.
  std::string out = std::move(w).str();
  append_candles(out, candles);
  out += '}';
  return out;
}

std::string serialize_candles_response_columns(const CandlesResponse& head, const CandleList& candles) {
  json::JsonWriter w(256);
  write_response_head(w, head, "columns");
  std::string out = std::move(w).str();
  out.reserve(out.size() + 96 + candles.size() * kCandleColumnBytes);
  // Each helper turns a member pointer into a function that writes that field. The pointer is
  // captured by value, so the returned function does not depend on the helper's argument.
  const auto ints = [](std::int64_t Candle::*field) {
    return [field](std::string& o, const Candle& c) { json::write_int(o, c.*field); };
  };
  const auto doubles = [](double Candle::*field) {
    return [field](std::string& o, const Candle& c) { json::write_double(o, c.*field); };
  };
  out += '{';
  // This column is always written, so each one after it can begin with a comma.
  append_column(out, "time", candles, ints(&Candle::time));
  // Divided rather than multiplied, so that no time can overflow.
  const bool dates_of_times =
      std::ranges::all_of(candles, [](const Candle& c) { return c.date_ms % 1000 == 0 && c.date_ms / 1000 == c.time; });
  // One bar that differs is enough to write the column for all bars. Times 100 and 200 with
  // date_ms 100000 and 200000 leave it out, but 200001 brings it back. An empty list leaves it out
  // as well, so a reader must be ready to compute date_ms from time.
  if (!dates_of_times) {
    out += ',';
    append_column(out, "date_ms", candles, ints(&Candle::date_ms));
  }
  // The order of these pairs is the order of the columns in the output.
  for (const auto& [key, field] : {std::pair{"open", &Candle::open}, std::pair{"high", &Candle::high},
                                   std::pair{"low", &Candle::low}, std::pair{"close", &Candle::close},
                                   std::pair{"volume", &Candle::volume}, std::pair{"turnover", &Candle::turnover}}) {
    out += ',';
    append_column(out, key, candles, doubles(field));
  }
  // The first brace closes the columns, the second the answer that write_response_head opened.
  out += "}}";
  return out;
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
      .field("turnover", q.turnover)
      .field("timestamp", q.timestamp);
  // The key appears for demo quotes only, so a reader has to take its absence as false.
  if (q.demo) w.field("demo", true);
  w.end_object();
}

void write_snapshots(json::JsonWriter& w, const std::vector<QuoteSnapshot>& quotes) {
  w.begin_array();
  // Quotes keep their input order, and an empty list gives an empty array.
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
  // One object per instrument in input order, with all six keys written for each.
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
