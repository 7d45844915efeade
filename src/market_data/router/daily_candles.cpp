/*
 * Turns a provider name into one daily-bar fetch and gives all of them the same result shape. Each
 * helper translates the instrument code, the adjustment and the optional end instant into its
 * provider's own terms, sends the request and hands the body to that provider's parser. The
 * helpers fail with plain text, and the dispatcher at the end classifies that text so that the
 * chain can decide whether a failure counts against health. Codes that Tencent or Yahoo cannot
 * express are refused before a request is sent.
 */
#include "market_data/router/daily_candles.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/json_value.hpp"
#include "market/china_time.hpp"
#include "market/market.hpp"
#include "providers/fuyao/fuyao_history.hpp"
#include "providers/http/body_decoding.hpp"
#include "providers/tencent/tencent_parsers.hpp"
#include "providers/tickflow/kline_zip.hpp"
#include "providers/tickflow/tickflow_records.hpp"
#include "providers/wire/service_http.hpp"
#include "providers/yahoo/yahoo_parsers.hpp"
#include "state/app_state.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

// For refusals decided here, where the kind is already known and no text needs to be classified.
ProviderError unsupported(std::string message) {
  return ProviderError{ProviderErrorKind::Unsupported, std::move(message)};
}

ProviderResult<CandleList> classified(Result<CandleList> r) { return classify_provider_result(std::move(r)); }

asio::awaitable<Result<CandleList>> tickflow_daily(const TickFlowClient& client, std::string thscode,
                                                   std::string adjust, std::optional<std::int64_t> before) {
  // Any adjust text other than "none" or "backward" is sent as "forward", so an unknown value
  // never reaches the provider.
  const char* adj = adjust == "none" ? "none" : adjust == "backward" ? "backward" : "forward";
  http::QueryPairs query{
      {"symbol", thscode}, {"period", "1d"}, {"count", std::to_string(TICKFLOW_DAILY_COUNT)}, {"adjust", adj}};
  // TickFlow gets the instant in milliseconds as it came; Yahoo needs seconds and Tencent a
  // calendar date.
  if (before) query.emplace_back("end_time", std::to_string(*before));
  auto r = co_await client.web_client.get("/klines", std::move(query));
  if (!r) co_return err(fmt::format("TickFlow K线请求失败: {}", r.error()));
  if (!r->success()) co_return err(fmt::format("TickFlow K线 HTTP {}: {}", r->status, http::body_excerpt(r->body)));
  auto answer = parse_single_kline_response(r->body);
  if (!answer) co_return err(fmt::format("解析 TickFlow K线 JSON 失败: {}", answer.error()));
  // A body can parse well and still carry no data. The provider's own message is then preferred as
  // the failure text, because the classification later works from that text.
  if (!answer->data) {
    if (answer->message) co_return err(*answer->message);
    co_return err(fmt::format("TickFlow 未返回 {} K线数据", thscode));
  }
  co_return zip_kline_columns(thscode, *answer->data);
}

asio::awaitable<Result<CandleList>> tencent_daily(const TencentQuoteClient& client, std::string thscode,
                                                  std::string adjust, std::optional<std::int64_t> before) {
  const auto symbol = to_tencent_symbol(thscode);
  if (!symbol) co_return err(fmt::format("腾讯日K不支持该标的: {}", thscode));
  const std::string key = adjust == "forward" ? "qfq" : adjust == "backward" ? "hfq" : "";
  const std::string end = before ? tencent_end_date(*before) : std::string();
  // The parameter is one query value: "{symbol},day,,{end},{count},{key}".
  http::QueryPairs query{{"param", fmt::format("{},day,,{},{},{}", *symbol, end, TENCENT_DAILY_COUNT, key)}};
  std::vector<http::Header> headers{{"Referer", client.referer}};
  auto r = wire::answered(
      co_await client.kline_http.get(std::string(TENCENT_KLINE_PATH), std::move(query), std::move(headers)),
      {"腾讯日K请求失败", "腾讯日K HTTP", "腾讯日K请求失败"});
  if (!r) co_return Error{r.error()};
  auto answer = json::read_json(r->body, json::kRecordRules);
  if (!answer) co_return err(fmt::format("解析腾讯日K JSON 失败: {}", answer.error()));
  // The flag is set for Shanghai, Shenzhen and Beijing symbols only; other symbols Tencent knows
  // are parsed without it.
  const bool lots = symbol->starts_with("sh") || symbol->starts_with("sz") || symbol->starts_with("bj");
  co_return parse_tencent_daily_candles(*answer, *symbol, key, lots);
}

asio::awaitable<Result<CandleList>> yahoo_daily(const YahooFinanceClient& client, std::string thscode,
                                                std::string adjust, std::optional<std::int64_t> before) {
  const auto symbol = to_yahoo_symbol(thscode);
  const auto path = symbol ? yahoo_chart_path(*symbol) : std::nullopt;
  if (!path) co_return err(fmt::format("Yahoo 不支持该标的: {}", thscode));
  std::int64_t period2 = unix_now_ms() / 1000;
  // Yahoo counts in seconds, and an instant in the future is cut back to now. With before =
  // 1,000,000,000,000 the window ends at 1,000,000,000 and starts ten 365-day years (315,360,000
  // s) earlier, at 684,640,000. An end before 315,360,000 would give a negative start, which is
  // raised to 0.
  if (before) period2 = std::min(period2, *before / 1000);
  const std::int64_t period1 = std::max<std::int64_t>(0, period2 - YAHOO_DAILY_YEARS * 31'536'000);
  http::QueryPairs query{{"period1", std::to_string(period1)},
                         {"period2", std::to_string(period2)},
                         {"interval", "1d"},
                         {"includePrePost", "false"}};
  auto r = wire::answered(co_await client.http.get(*path, std::move(query)),
                          {"Yahoo 日K请求失败", "Yahoo 日K HTTP", "Yahoo 日K请求失败"});
  if (!r) co_return Error{r.error()};
  auto answer = json::read_json(r->body, json::kRecordRules);
  if (!answer) co_return err(fmt::format("解析 Yahoo 日K JSON 失败: {}", answer.error()));
  co_return parse_yahoo_daily_candles(*answer, adjust);
}

}  // namespace

// The day is taken in China time, not UTC: 1,704,038,400,000 is 16:00 UTC on 2023-12-31 but
// midnight in China, so the result is "2024-01-01".
std::string tencent_end_date(std::int64_t before_ms) {
  const auto day = china_day_of_ms(before_ms);
  if (!day) return {};
  const date::year_month_day ymd{*day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

asio::awaitable<ProviderResult<CandleList>> fetch_daily_candles(AppState& state, std::string provider,
                                                                std::string thscode, std::string adjust,
                                                                std::string api_key,
                                                                std::optional<std::int64_t> before) {
  if (provider == "tickflow") {
    co_return classified(
        co_await tickflow_daily(*state.tickflow_client, std::move(thscode), std::move(adjust), before));
  }
  if (provider == "tencent") {
    co_return classified(co_await tencent_daily(state.tencent_client, std::move(thscode), std::move(adjust), before));
  }
  if (provider == "yahoo") {
    co_return classified(co_await yahoo_daily(state.yahoo_client, std::move(thscode), std::move(adjust), before));
  }
  if (provider == "fuyao") {
    if (api_key.empty() || !is_cn_code(thscode)) co_return unsupported("fuyao requires API key and CN symbol");
    std::int64_t end = unix_now_ms();
    std::int64_t start = end - FUYAO_DAILY_SPAN_MS;
    // Paging back ends one day (86,400,000 ms) before the given instant, and the start is held at
    // the history floor. For before = 900,000,000,000 the end is 899,913,600,000; nine years
    // earlier would be 616,089,600,000, so the start becomes 660,009,600,000.
    if (before) {
      end = *before - 86'400'000;
      start = std::max(end - FUYAO_DAILY_SPAN_MS, FUYAO_HISTORY_FLOOR_MS);
    }
    co_return classified(co_await fetch_fuyao_history(*state.fuyao_client, std::move(api_key), std::move(thscode),
                                                      std::move(adjust), start, end));
  }
  // A name without a branch is answered as a refusal, not as a crash, so a chain that contains one
  // moves on to its next provider.
  co_return unsupported(fmt::format("unknown daily provider: {}", provider));
}

}  // namespace quorvel
