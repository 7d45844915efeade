#pragma once
// The 18 foreign-exchange, precious-metal and international-futures instruments the Sina
// global source serves, and their search.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "market/ticker_info.hpp"

namespace quorvel {

struct GlobalInstrument {
  std::string_view thscode;
  std::string_view ticker;
  std::string_view name;
  std::string_view exchange;
  std::string_view asset_type;  // "metal", "commodity" or "forex"
  std::string_view currency;
  std::string_view quote_symbol;    // of the real-time quote request
  std::string_view history_symbol;  // of the day-line (and forex minute-line) requests
  std::span<const std::string_view> aliases;
  bool is_fx;  // forex day and minute lines; otherwise the global-futures day line only

  TickerInfo ticker_info() const;
};

extern const std::array<GlobalInstrument, 18> GLOBAL_INSTRUMENTS;

// The row whose code equals `code` trimmed and upper-cased (tickers and aliases are not
// consulted), or null.
const GlobalInstrument* global_instrument_for_code(std::string_view code);

// Rows whose ticker contains the key (the upper-cased query without '/', '-' and blanks),
// whose upper-cased name contains the upper-cased query, or with an alias contained in it
// or containing it; in table order. An empty or blank query finds nothing.
std::vector<TickerInfo> search_global_instruments(std::string_view query);

}  // namespace quorvel
