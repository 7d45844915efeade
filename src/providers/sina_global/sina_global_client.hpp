#pragma once
// The Sina global source: real-time quotes of the built-in FX, metal and futures
// instruments, and the day-line answers the candle fetchers ask for (no key needed).
//
// Every request of this source carries `referer` as "Referer". The candle fetchers build
// the forex minute-line and day-line requests (SINA_FX_*_PATH on `forex_http`) and the
// global-futures day line (SINA_FUTURES_DAY_PATH on `futures_http`) themselves.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "providers/http/http_client.hpp"
#include "providers/provider_health.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::string_view SINA_USER_AGENT = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
inline constexpr std::string_view SINA_QUOTE_PATH = "/list=";
inline constexpr std::string_view SINA_FX_MINUTE_PATH = "/forex/api/jsonp.php/var/NewForexService.getMinKLine";
inline constexpr std::string_view SINA_FX_DAY_PATH = "/forex/api/jsonp.php/var/NewForexService.getDayKLine";
inline constexpr std::string_view SINA_FUTURES_DAY_PATH =
    "/futures/api/jsonp.php/var/GlobalFuturesService.getGlobalFuturesDailyKLine";

struct SinaGlobalSettings {
  std::string quote_base_url = "https://hq.sinajs.cn";                   // QUORVEL_SINA_GLOBAL_BASE_URL
  std::string forex_base_url = "https://vip.stock.finance.sina.com.cn";  // QUORVEL_SINA_FOREX_BASE_URL
  std::string futures_base_url = "https://stock2.finance.sina.com.cn";   // QUORVEL_SINA_FUTURES_BASE_URL
  std::string referer = "https://finance.sina.com.cn/";
  // One total time-out per request; connecting has no limit of its own.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(10)};
};

struct SinaGlobalClient {
  http::Client quote_http;
  http::Client forex_http;
  http::Client futures_http;
  std::string referer;
};

// Fails with "failed to build the HTTP client of SinaGlobalClient: ...".
Result<SinaGlobalClient> build_sina_global_client(const SinaGlobalSettings& settings = {});

// Quotes of the codes found in the built-in table, all in one request ("/list=" and the
// quote symbols). Records a success of "sina_global" (the latency) when quotes were read,
// a failure for a status outside 200-299 and for an answer without quotes; a request
// that could not be sent or a body that could not be read is not recorded. Failures:
// "新浪外汇/黄金实时请求失败: {}", "新浪外汇/黄金实时 HTTP {}",
// "读取新浪外汇/黄金实时响应失败: {}", "新浪外汇/黄金实时接口未返回有效数据".
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_sina_global_snapshots(const SinaGlobalClient& client,
                                                                                       std::vector<std::string> codes,
                                                                                       ProviderHealth& health);

}  // namespace quorvel
