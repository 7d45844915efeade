#pragma once
// The Tencent source: real-time A-share and Hong Kong quotes (no key needed).
//
// `fetch_tencent_quotes` asks the quote host ("/q=" followed by the symbols) in chunks of
// at most 60 symbols, one request at a time, with the site root as "Referer". It records
// nothing in provider health: its callers do. The adjusted daily K-line request
// (TENCENT_KLINE_PATH on `kline_http`) and the Sina A-share minute-bar request (on
// `sina_cn_minute_http`) are built by the candle fetchers with this client's time-outs.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "providers/http/http_client.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::string_view TENCENT_USER_AGENT = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
inline constexpr std::string_view TENCENT_QUOTE_PATH = "/q=";
inline constexpr std::string_view TENCENT_KLINE_PATH = "/appstock/app/fqkline/get";
inline constexpr std::size_t TENCENT_QUOTE_CHUNK = 60;

// Base addresses (each overridable by its variable, see the README) and time-outs.
struct TencentSettings {
  std::string quote_base_url = "https://qt.gtimg.cn";              // QUORVEL_TENCENT_BASE_URL
  std::string kline_base_url = "https://web.ifzq.gtimg.cn";        // QUORVEL_TENCENT_KLINE_BASE_URL
  std::string sina_cn_minute_base_url = "https://quotes.sina.cn";  // QUORVEL_SINA_CN_MINUTE_BASE_URL
  std::string referer = "https://gu.qq.com/";
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(3)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(7)};
};

// One client per host, all with the time-outs and user agent above; shared read-only.
struct TencentQuoteClient {
  http::Client quote_http;
  http::Client kline_http;
  http::Client sina_cn_minute_http;
  std::string referer;
};

// Fails with "failed to build the HTTP client of TencentQuoteClient: ...".
Result<TencentQuoteClient> build_tencent_client(const TencentSettings& settings = {});

// "sh", "sz", "bj" or "hk" followed by the ticker of a code ending ".SH", ".SZ", ".BJ" or
// ".HK" (trimmed, upper-cased; a Hong Kong ticker of up to four digits is padded to five).
// Tickers other than ASCII letters and digits have no symbol, so no code can change the
// request it is put into.
std::optional<std::string> to_tencent_symbol(std::string_view code);

// Every quote read for `codes` (any case, any blanks), or one failure text:
// "腾讯实时行情请求失败: {}", "腾讯实时行情 HTTP {}", "读取腾讯实时行情响应失败: {}", or
// "腾讯实时行情未返回有效数据" when nothing was read. No code with a symbol: no request.
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_tencent_quotes(const TencentQuoteClient& client,
                                                                                std::vector<std::string> codes);

}  // namespace quorvel
