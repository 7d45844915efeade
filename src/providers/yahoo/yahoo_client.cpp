/*
 * Turns market codes into Yahoo symbols, requests quotes and searches over HTTP, and hands the
 * decoded answers to the parsers. A list of codes is mapped and fetched in groups; each code runs
 * as a task that calls the single-quote fetch, and a group must finish before the next begins.
 * Failures travel as Result values with a text for the step that failed: request, HTTP status or
 * decoding. No state is kept between calls, but the client must outlive the coroutines that refer
 * to it.
 */
#include "providers/yahoo/yahoo_client.hpp"

#include <exception>

#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "async/join_all.hpp"
#include "market/market.hpp"
#include "providers/wire/service_http.hpp"
#include "providers/wire/wire_json.hpp"
#include "providers/yahoo/yahoo_parsers.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

// Lower case is left out because to_yahoo_symbol checks the stem after normalize_code, which is
// expected to give upper case.
bool stem_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '^'; }

bool symbol_char(char c) { return stem_char(c) || (c >= 'a' && c <= 'z') || c == '='; }

// The pointer must hold an exception; rethrowing is the way to reach its text. Types outside
// std::exception have none to offer.
std::string task_failure_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string("task failed: ") + x.what();
  } catch (...) {
    return "task failed";
  }
}

// One quote task of a group; a task that ended by an exception hands back its text.
asio::awaitable<Result<QuoteSnapshot>> quote_task(const YahooFinanceClient* client, std::string symbol,
                                                  std::string code) {
  try {
    // The strings are taken by value and live in the coroutine's frame, but the client is only
    // pointed to and has to stay alive until the task ends.
    co_return co_await fetch_yahoo_snapshot(*client, std::move(symbol), std::move(code));
  } catch (...) {
    co_return err(task_failure_text(std::current_exception()));
  }
}

}  // namespace

Result<YahooFinanceClient> build_yahoo_client(const YahooSettings& s) {
  const wire::ServiceProfile profile{"YahooFinanceClient", s.connect_timeout, s.total_timeout, YAHOO_USER_AGENT};
  auto c = wire::build_service_http(profile, "yahoo", s.base_url);
  if (!c) return Error{c.error()};
  return YahooFinanceClient{std::move(*c)};
}

std::optional<std::string> to_yahoo_symbol(std::string_view code) {
  const std::string c = normalize_code(code);
  // The last dot separates the market, so BRK.B.US splits into BRK.B and US.
  const std::size_t dot = c.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string stem = c.substr(0, dot);
  const std::string suffix = c.substr(dot + 1);
  if (suffix.size() != 2) return std::nullopt;
  for (char ch : stem)
    if (!stem_char(ch)) return std::nullopt;
  if (suffix == "US") {
    std::replace(stem.begin(), stem.end(), '.', '-');
    return stem;
  }
  if (suffix == "HK") {
    // One zero is dropped from five digits that start with zero: 00700 gives 0700 and 09988 gives
    // 9988. 12345 and 0700 pass unchanged.
    const bool five_digits =
        stem.size() == 5 && stem[0] == '0' && stem.find_first_not_of("0123456789") == std::string::npos;
    return (five_digits ? stem.substr(1) : stem) + ".HK";
  }
  if (suffix == "SH") return stem + ".SS";
  if (suffix == "SZ") return stem + ".SZ";
  if (suffix == "BJ") return stem + ".BJ";
  return std::nullopt;
}

std::optional<std::string> yahoo_chart_path(std::string_view symbol) {
  // Both dot names would pass the character check, yet in a path they mean the current and the
  // parent segment.
  if (symbol.empty() || symbol == "." || symbol == "..") return std::nullopt;
  for (char ch : symbol)
    if (!symbol_char(ch)) return std::nullopt;
  return std::string(YAHOO_CHART_PATH) + "/" + std::string(symbol);
}

bool is_non_digit_present(std::string_view text) {
  return text.find_first_not_of("0123456789") != std::string_view::npos;
}

asio::awaitable<Result<QuoteSnapshot>> fetch_yahoo_snapshot(const YahooFinanceClient& client, std::string yahoo_symbol,
                                                            std::string code) {
  auto path = yahoo_chart_path(yahoo_symbol);
  // Nothing is sent for a refused symbol.
  if (!path) co_return err("Yahoo 快照请求失败: invalid symbol");
  http::QueryPairs query{{"range", "2d"}, {"interval", "1d"}};
  // A body that could not be read is a failure to receive: the request text.
  auto r = wire::answered(co_await client.http.get(std::move(*path), std::move(query)),
                          {"Yahoo 快照请求失败", "Yahoo 快照 HTTP", "Yahoo 快照请求失败"});
  if (!r) co_return Error{r.error()};
  auto answer = wire::parse_json(r->body);
  if (!answer) co_return err("解析 Yahoo 快照 JSON 失败: " + answer.error());
  co_return parse_yahoo_snapshot(*answer, code);
}

asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_yahoo_snapshots(const YahooFinanceClient& client,
                                                                          std::vector<std::string> codes) {
  std::vector<QuoteSnapshot> quotes;
  std::optional<std::string> last_error;
  // Groups are cut from the codes, not from the mapped symbols: 13 codes make groups of 6, 6 and
  // 1, and a group with unmappable codes runs fewer requests.
  for (std::size_t start = 0; start < codes.size(); start += YAHOO_QUOTE_GROUP) {
    const std::size_t end = std::min(codes.size(), start + YAHOO_QUOTE_GROUP);
    std::vector<asio::awaitable<Result<QuoteSnapshot>>> tasks;
    for (std::size_t i = start; i < end; ++i) {
      auto symbol = to_yahoo_symbol(codes[i]);
      if (!symbol) continue;
      tasks.push_back(quote_task(&client, std::move(*symbol), codes[i]));
    }
    if (tasks.empty()) continue;
    // Every task of the group runs at once; results are taken in the order started.
    auto results = co_await join_all(std::move(tasks));
    for (auto& r : results) {
      // quote_task turns every exception into an error, so each result is present.
      auto& quote = *r;
      if (quote) {
        quotes.push_back(std::move(quote).value());
      } else {
        // Overwritten by each later failure, so the last one in code order is reported, not the
        // last to finish.
        last_error = quote.error();
      }
    }
  }
  // A single quote turns the call into a success and hides the failures. The empty list is tested
  // here too, or it would end in the error below.
  if (!quotes.empty() || codes.empty()) co_return quotes;
  co_return err(last_error.value_or("Yahoo 快照未返回有效数据"));
}

asio::awaitable<Result<std::vector<TickerInfo>>> search_yahoo_tickers(const YahooFinanceClient& client,
                                                                      std::string query) {
  const std::string q = trimmed(query);
  if (q.empty()) co_return std::vector<TickerInfo>{};
  http::QueryPairs pairs{{"q", q}, {"quotesCount", "15"}, {"newsCount", "0"}, {"listsCount", "0"}};
  auto r = wire::answered(co_await client.http.get(std::string(YAHOO_SEARCH_PATH), std::move(pairs)),
                          {"Yahoo 搜索请求失败", "Yahoo 搜索 HTTP", "Yahoo 搜索请求失败"});
  if (!r) co_return Error{r.error()};
  auto answer = wire::parse_json(r->body);
  if (!answer) co_return err("解析 Yahoo 搜索 JSON 失败: " + answer.error());
  co_return parse_yahoo_search_results(*answer);
}

}  // namespace quorvel
