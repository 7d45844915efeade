/*
 * Downloads one exchange's instrument list and hands back the code with the rows or an error,
 * trying a second time after any kind of failure.
 */
#include "providers/tickflow/exchange_instruments.hpp"

#include <fmt/format.h>

#include "providers/http/url_encoding.hpp"

namespace quorvel {

namespace {

// Holds the exchange by reference across suspensions; the caller awaits it at once and keeps the
// string in its own frame.
boost::asio::awaitable<Result<std::vector<RawInstrument>>> attempt(const TickFlowClient& client,
                                                                   const std::string& exchange) {
  // Encoded so that a character such as '/' stays within its path segment.
  auto response = co_await client.web_client.get("/exchanges/" + http::percent_encode(exchange) + "/instruments");
  if (!response) co_return err(fmt::format("拉取 {} 标的列表失败: {}", exchange, response.error()));
  if (!response->success()) co_return err(fmt::format("拉取 {} 标的列表 HTTP {}", exchange, response->status));
  auto answer = parse_exchange_instruments_response(response->body);
  if (!answer) co_return err(fmt::format("解析 {} 标的列表失败: {}", exchange, answer.error()));
  // An empty list counts as a failure and therefore also leads to the second attempt.
  if (answer->data.empty()) co_return err(fmt::format("{} 标的列表返回为空", exchange));
  co_return std::move(answer->data);
}

}  // namespace

boost::asio::awaitable<ExchangeInstruments> fetch_exchange_instruments(const TickFlowClient& client,
                                                                       std::string exchange) {
  auto first = co_await attempt(client, exchange);
  if (first) co_return ExchangeInstruments{std::move(exchange), std::move(first)};
  co_await client.wait(kExchangeListRetryPause);
  auto second = co_await attempt(client, exchange);
  co_return ExchangeInstruments{std::move(exchange), std::move(second)};
}

}  // namespace quorvel
