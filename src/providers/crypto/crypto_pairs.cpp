/*
 * Answers a search from a fixed table of pairs and can add one pair built from the query itself.
 * `search_crypto_pairs` reduces the query with `wire::table_query`, walks the rows in table order
 * and turns each match into a `TickerInfo` through `pair_info`. The pair built from the query
 * comes last, and is left out when a row already has exactly that symbol.
 */
#include "providers/crypto/crypto_pairs.hpp"

#include <string>

#include "providers/wire/table_search.hpp"

namespace quorvel {

namespace {

using sv = std::string_view;
// The table rows hold spans over these arrays, so the arrays need static storage; local arrays
// would leave the spans dangling.
constexpr sv a1[] = {"BTC", "BITCOIN", "比特币", "大饼"};
constexpr sv a2[] = {"ETH", "ETHEREUM", "以太坊", "二饼"};
constexpr sv a3[] = {"SOL", "SOLANA"};
constexpr sv a4[] = {"BNB", "BINANCE", "币安"};
constexpr sv a5[] = {"XRP", "RIPPLE", "瑞波"};
constexpr sv a6[] = {"DOGE", "DOGECOIN", "狗狗币"};
constexpr sv a7[] = {"ADA", "CARDANO"};
constexpr sv a8[] = {"AVAX", "AVALANCHE"};
constexpr sv a9[] = {"LINK", "CHAINLINK"};
constexpr sv a10[] = {"SUI"};
constexpr sv a11[] = {"TRX", "TRON", "波场"};
constexpr sv a12[] = {"LTC", "LITECOIN", "莱特币"};
constexpr sv a13[] = {"DOT", "POLKADOT", "波卡"};
constexpr sv a14[] = {"UNI", "UNISWAP"};
constexpr sv a15[] = {"AAVE"};
constexpr sv a16[] = {"PEPE"};
constexpr sv a17[] = {"ETH/BTC", "ETHBTC"};

std::string currency_of(std::string_view symbol) { return symbol.ends_with("BTC") ? "BTC" : "USDT"; }

TickerInfo pair_info(std::string_view symbol, std::string name) {
  return {
      std::string(symbol) + ".CRYPTO", std::string(symbol), std::move(name), "BINANCE", "crypto", currency_of(symbol)};
}

// Bytes of non-ASCII UTF-8 text fall outside all three ranges, so a key with Chinese characters is
// refused.
bool ascii_alnum(std::string_view s) {
  for (unsigned char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

const std::array<CryptoPair, 17> CRYPTO_PAIRS = {{
    {"BTCUSDT", "比特币 / USDT", a1},
    {"ETHUSDT", "以太坊 / USDT", a2},
    {"SOLUSDT", "Solana / USDT", a3},
    {"BNBUSDT", "币安币 / USDT", a4},
    {"XRPUSDT", "瑞波币 / USDT", a5},
    {"DOGEUSDT", "狗狗币 / USDT", a6},
    {"ADAUSDT", "艾达币 / USDT", a7},
    {"AVAXUSDT", "雪崩 / USDT", a8},
    {"LINKUSDT", "Chainlink / USDT", a9},
    {"SUIUSDT", "Sui / USDT", a10},
    {"TRXUSDT", "波场 / USDT", a11},
    {"LTCUSDT", "莱特币 / USDT", a12},
    {"DOTUSDT", "波卡 / USDT", a13},
    {"UNIUSDT", "Uniswap / USDT", a14},
    {"AAVEUSDT", "Aave / USDT", a15},
    {"PEPEUSDT", "Pepe / USDT", a16},
    {"ETHBTC", "以太坊 / 比特币", a17},
}};

std::vector<TickerInfo> search_crypto_pairs(std::string_view query) {
  std::vector<TickerInfo> out;
  const auto q = wire::table_query(query);
  if (!q) return out;
  bool exact = false;
  for (const auto& row : CRYPTO_PAIRS) {
    if (!wire::table_row_matches(*q, row.symbol, row.display_name, row.aliases)) continue;
    out.push_back(pair_info(row.symbol, std::string(row.display_name)));
    // The key ETHBTC also matches the BTC and ETH rows by alias; only the equal symbol stops a
    // second ETHBTC from being added below.
    exact = exact || row.symbol == q->key;
  }
  const std::string& k = q->key;
  const bool quoted = k.ends_with("USDT") || k.ends_with("USDC") || k.ends_with("BTC");
  // XBTC has four characters and is refused; ARBUSDT passes every test and is offered under its
  // own key.
  if (k.size() >= 5 && quoted && ascii_alnum(k) && !exact) out.push_back(pair_info(k, k + " (加密货币)"));
  return out;
}

}  // namespace quorvel
