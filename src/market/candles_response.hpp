#pragma once

#include <optional>
#include <string>

#include "market/candle.hpp"

namespace quorvel {

// The answer of a candle request and the payload of "candles-updated".
struct CandlesResponse {
  std::string thscode;  // as requested
  std::string timeframe;
  std::string adjust;
  std::string source;  // a provider identifier, "cache" or "demo"
  bool live_merged = false;
  std::optional<std::string> note;
  CandleList candles;

  bool operator==(const CandlesResponse&) const = default;
};

}  // namespace quorvel
