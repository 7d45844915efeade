#pragma once
// JSON forms in which candles, candle answers, quotes and instruments leave the back end.
// Keys come out in a fixed order; floats are written by json::write_double.

#include <string>
#include <vector>

#include "json/json_writer.hpp"
#include "market/candle.hpp"
#include "market/candles_response.hpp"
#include "market/quote_snapshot.hpp"
#include "market/ticker_info.hpp"

namespace quorvel {

// {"time","date_ms","open","high","low","close","volume","turnover"}
void write_candle(json::JsonWriter& w, const Candle& c);
void write_candles(json::JsonWriter& w, const CandleList& candles);
std::string serialize_candle(const Candle& c);

// {"thscode","timeframe","adjust","source","live_merged","note","candles"}
void write_candles_response(json::JsonWriter& w, const CandlesResponse& r);
std::string serialize_candles_response(const CandlesResponse& r);
// The same with the candles held elsewhere (a cached shared list); head.candles is unused.
std::string serialize_candles_response(const CandlesResponse& head, const CandleList& candles);
// The same answer with the candles in columns, "columns" in place of "candles":
// {"time":[...],"date_ms":[...],"open":[...],...,"turnover":[...]}, one list per candle key
// in the same order, each number written as in the candle objects. "date_ms" is left out
// when every bar's is its time times 1000.
std::string serialize_candles_response_columns(const CandlesResponse& head, const CandleList& candles);

// [{"thscode","ticker","last_price",...,"turnover","timestamp"}, ...]
void write_snapshot(json::JsonWriter& w, const QuoteSnapshot& q);
void write_snapshots(json::JsonWriter& w, const std::vector<QuoteSnapshot>& quotes);
std::string serialize_snapshots(const std::vector<QuoteSnapshot>& quotes);

// [{"thscode","ticker","name","exchange","asset_type","currency"}, ...]
std::string serialize_ticker_infos(const std::vector<TickerInfo>& tickers);

}  // namespace quorvel
