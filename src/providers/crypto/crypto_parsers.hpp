#pragma once
// Binance and OKX answers: kline and candle rows, 24-hour tickers.

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "market/candle.hpp"
#include "market/quote_snapshot.hpp"
#include "util/result.hpp"

namespace quorvel {

// A Binance kline answer: a JSON array of rows (arrays of at least 8: open time as a JSON
// integer, open, high, low, close, volume, -, quote volume); the rows with a positive time
// and close, sorted, one per date. Streamed row by row under the tree rules, without
// building a JSON value (1,000 rows a request). Fails with the reader's text, or
// "expected an array of arrays".
Result<CandleList> parse_binance_klines(std::string_view body);

// OKX candle rows (arrays of at least 7, the start a JSON text of digits); as above.
CandleList parse_okx_candle_rows(const nlohmann::json& rows);

// Quotes of the elements with a symbol and a usable "lastPrice", in answer order.
std::vector<QuoteSnapshot> parse_binance_tickers(const nlohmann::json& elements);

// The first element of "data" as a quote of `code`; fails with "OKX 返回空快照".
Result<QuoteSnapshot> parse_okx_ticker(const nlohmann::json& answer, std::string_view code);

}  // namespace quorvel
