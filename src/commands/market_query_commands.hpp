#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// search_tickers and get_snapshots.
void register_market_query_commands(Dispatcher& d);

// The codes trimmed and upper-cased, each once (first occurrence kept): the quote
// router matches exact codes, so " 600519.sh" and "600519.SH" must become one.
std::vector<std::string> canonical_codes(const std::vector<std::string>& codes);
}  // namespace quorvel
