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

  bool operator==(const QuoteSnapshot&) const = default;
};

}  // namespace quorvel
