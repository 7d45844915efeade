/*
 * Turns parsed JSON into candles, with the list form applying the single-candle decoder to its
 * elements.
 */
#include "market_data/candle_decode.hpp"

namespace quorvel {

Candle decode_candle(const decode::Json& v) {
  // The numbers passed to required below are positions in this key list, so both must change
  // together.
  const decode::RecordReader r(v, "Candle", {"time", "date_ms", "open", "high", "low", "close", "volume", "turnover"});
  Candle c;
  c.time = decode::as_i64(r.required(0));
  c.date_ms = decode::as_i64(r.required(1));
  c.open = decode::as_f64(r.required(2));
  c.high = decode::as_f64(r.required(3));
  c.low = decode::as_f64(r.required(4));
  c.close = decode::as_f64(r.required(5));
  c.volume = decode::as_f64(r.required(6));
  c.turnover = decode::as_f64(r.required(7));
  return c;
}

CandleList decode_candles(const decode::Json& v) { return decode::as_list(v, decode_candle); }

}  // namespace quorvel
