#pragma once
// The crypto source: bars and 24-hour quotes of any pair from Binance's public market
// data, with OKX's public market API as the fallback (no key needed).
//
// `fetch_crypto_candles` asks Binance unless "binance" cools down in provider health, and
// OKX when Binance failed, answered no usable row or cools down; it records one success or
// failure of "binance" / "okx" per attempt made. The quote fetches record nothing: their
// callers do.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "market/quote_snapshot.hpp"
#include "providers/http/http_client.hpp"
#include "providers/provider_health.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::string_view CRYPTO_USER_AGENT = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
inline constexpr std::string_view BINANCE_KLINES_PATH = "/api/v3/klines";
inline constexpr std::string_view BINANCE_TICKER_PATH = "/api/v3/ticker/24hr";
inline constexpr std::string_view OKX_CANDLES_PATH = "/api/v5/market/candles";
inline constexpr std::string_view OKX_HISTORY_CANDLES_PATH = "/api/v5/market/history-candles";
inline constexpr std::string_view OKX_TICKER_PATH = "/api/v5/market/ticker";

struct CryptoSettings {
  std::string binance_base_url = "https://api.binance.com";  // QUORVEL_BINANCE_BASE_URL
  std::string okx_base_url = "https://www.okx.com";          // QUORVEL_OKX_BASE_URL
  // One total time-out per request; connecting has no limit of its own.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(10)};
};

struct CryptoClient {
  http::Client binance_http;
  http::Client okx_http;
};

// Fails with "failed to build the HTTP client of CryptoClient: ...".
Result<CryptoClient> build_crypto_client(const CryptoSettings& settings = {});

// The pair as Binance names it: trimmed, upper-cased, every ".CRYPTO" suffix and every '-'
// and '/' removed (" btc-usdt.crypto " -> BTCUSDT). It is sent only as a query value.
std::string normalize_crypto_symbol(std::string_view code);

// "BTC-USDT" for BTCUSDT: the first of USDT, USDC, BTC, ETH, USD the symbol ends with
// (leaving a base) splits it; otherwise the symbol unchanged.
std::string to_okx_inst_id(std::string_view code);

// Bars ascending by date_ms, one per date. `timeframe` "1m", "5m", "15m", "30m", "60m",
// anything else daily; `limit` bounded to 10 ... 1000 (OKX: at most 300); `end_time` in
// Unix milliseconds asks for bars before it. Fails only when OKX fails, with its text:
// "OKX K 线请求失败: {}", "OKX K 线 HTTP {}", "解析 OKX K 线失败: {}", "OKX 返回空数据".
// `served_by`, when given, receives the host that answered: "binance" or "okx".
boost::asio::awaitable<Result<CandleList>> fetch_crypto_candles(const CryptoClient& client, std::string code,
                                                                std::string timeframe, std::uint64_t limit,
                                                                std::optional<std::int64_t> end_time,
                                                                ProviderHealth& health,
                                                                std::string* served_by = nullptr);

// 24-hour quotes of all codes in one Binance request, in answer order. Failures:
// "Binance 快照请求失败: {}", "Binance 快照 HTTP {}", "解析 Binance 快照失败: {}".
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_binance_tickers(const CryptoClient& client,
                                                                                 std::vector<std::string> codes);

// One OKX 24-hour quote. Failures: "OKX 快照请求失败: {}", "OKX 快照 HTTP {}",
// "解析 OKX 快照失败: {}", "OKX 返回空快照".
boost::asio::awaitable<Result<QuoteSnapshot>> fetch_okx_ticker(const CryptoClient& client, std::string code);

}  // namespace quorvel
