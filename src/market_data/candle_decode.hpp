#pragma once
// Candles as the page sends them back: objects with the eight keys of serialize_candle
// (or arrays of the eight values), every key required.

#include "json/json_decode.hpp"
#include "market/candle.hpp"

namespace quorvel {

// Throws decode::DecodeError ("missing field `close`", "invalid type: ...").
Candle decode_candle(const decode::Json& v);
CandleList decode_candles(const decode::Json& v);

}  // namespace quorvel
