#pragma once
// The built-in crypto pairs that search offers (any pair can be charted and quoted).

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "market/ticker_info.hpp"

namespace quorvel {

struct CryptoPair {
  std::string_view symbol;
  std::string_view display_name;
  std::span<const std::string_view> aliases;
};

extern const std::array<CryptoPair, 17> CRYPTO_PAIRS;

// Pairs whose symbol contains the key, whose display name contains the query, or with an
// alias contained in it or containing it; then, for a key of 5+ ASCII letters and digits
// ending USDT, USDC or BTC that no row matched exactly, that pair itself.
std::vector<TickerInfo> search_crypto_pairs(std::string_view query);

}  // namespace quorvel
