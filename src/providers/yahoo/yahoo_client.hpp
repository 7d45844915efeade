#pragma once
// The Yahoo Finance source: quotes (United States and Hong Kong chiefly), the chart
// answers of daily and minute bars, and instrument search (no key needed).
//
// Quotes come from the chart endpoint ("{symbol}?range=2d&interval=1d"), six requests at a
// time at most. The daily and minute chart requests are built by the candle fetchers with
// `yahoo_chart_path`. Nothing here records provider health, retries or logs.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "market/ticker_info.hpp"
#include "providers/http/http_client.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::string_view YAHOO_USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";
inline constexpr std::string_view YAHOO_CHART_PATH = "/v8/finance/chart";
inline constexpr std::string_view YAHOO_SEARCH_PATH = "/v1/finance/search";
inline constexpr std::size_t YAHOO_QUOTE_GROUP = 6;

struct YahooSettings {
  // Chart and search endpoints share this host (QUORVEL_YAHOO_BASE_URL).
  std::string base_url = "https://query1.finance.yahoo.com";
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(3)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(8)};
};

struct YahooFinanceClient {
  http::Client http;
};

// Fails with "failed to build the HTTP client of YahooFinanceClient: ...".
Result<YahooFinanceClient> build_yahoo_client(const YahooSettings& settings = {});

// BRK.B.US -> BRK-B, 00700.HK -> 0700.HK, 600519.SH -> 600519.SS, .SZ and .BJ kept; other
// markets have none. A stem with characters other than A-Z, 0-9, '.', '-' and '^' has none
// either, so a code can never add a path segment or a query.
std::optional<std::string> to_yahoo_symbol(std::string_view code);

// "/v8/finance/chart/{symbol}", or nothing for a symbol that is not one path segment of
// A-Z a-z 0-9 . - ^ = (the chart requests' only way to build the path).
std::optional<std::string> yahoo_chart_path(std::string_view yahoo_symbol);

// True when the text holds a character other than 0-9 (false for "").
bool is_non_digit_present(std::string_view text);

// One quote of the chart endpoint; `code` is carried into it unchanged. Failures:
// "Yahoo 快照请求失败: {}", "Yahoo 快照 HTTP {}", "解析 Yahoo 快照 JSON 失败: {}" and those
// of parse_yahoo_snapshot.
boost::asio::awaitable<Result<QuoteSnapshot>> fetch_yahoo_snapshot(const YahooFinanceClient& client,
                                                                   std::string yahoo_symbol, std::string code);

// Quotes of every code with a Yahoo symbol, in groups of six requests run together; the
// failed and unmappable codes are left out. Nothing at all: the last failure, else
// "Yahoo 快照未返回有效数据". An empty list answers an empty list.
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_yahoo_snapshots(const YahooFinanceClient& client,
                                                                                 std::vector<std::string> codes);

// Equities, ETFs and indices of the United States, Hong Kong, Shanghai and Shenzhen
// matching the query (trimmed; an empty one asks nothing). Failures:
// "Yahoo 搜索请求失败: {}", "Yahoo 搜索 HTTP {}", "解析 Yahoo 搜索 JSON 失败: {}".
boost::asio::awaitable<Result<std::vector<TickerInfo>>> search_yahoo_tickers(const YahooFinanceClient& client,
                                                                             std::string query);

}  // namespace quorvel
