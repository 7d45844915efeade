#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// One live quote.
struct QuoteSnapshot {
  std::string thscode;
  std::string ticker;
  double last_price = 0;
  double price_change = 0;
  double price_change_ratio_pct = 0;
  double open_price = 0;
  double high_price = 0;
  double low_price = 0;
  double prev_price = 0;
  double volume = 0;
  double turnover = 0;
  std::optional<std::int64_t> timestamp;  // Unix milliseconds
  // Made up from the demo series because no source answered (written as "demo": true).
  bool demo = false;

  bool operator==(const QuoteSnapshot&) const = default;
};

// Quote timestamps above this are Unix milliseconds; smaller ones are not trusted.
inline constexpr std::int64_t MILLIS_TIMESTAMP_FLOOR = 1'000'000'000'000;

// The instant a quote stands for: its millisecond timestamp, else `now_ms`.
inline std::int64_t quote_instant_ms(const QuoteSnapshot& q, std::int64_t now_ms) {
  return q.timestamp && *q.timestamp > MILLIS_TIMESTAMP_FLOOR ? *q.timestamp : now_ms;
}

}  // namespace quorvel
