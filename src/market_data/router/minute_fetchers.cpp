/*
 * Builds the minute-bar and global day-line requests, parses the answers and books the outcome in
 * provider health. A request goes through the same steps each time: translate the code, check the
 * period, send, parse, then record. What differs is which outcomes are recorded and whether an
 * empty answer is a failure, so these rules must be kept per source when a fetcher is changed. The
 * two Sina forex and futures fetchers share one unscoped health entry, while the Yahoo one is kept
 * per market scope.
 */
#include "market_data/router/minute_fetchers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/json_value.hpp"
#include "market/provider_error.hpp"
#include "market_data/router/sina_minute_parsers.hpp"
#include "providers/sina_global/global_instruments.hpp"
#include "providers/sina_global/sina_global_parsers.hpp"
#include "providers/wire/service_http.hpp"
#include "providers/yahoo/yahoo_parsers.hpp"
#include "state/app_state.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

constexpr const char* kSinaGlobal = "sina_global";
constexpr const char* kSinaCnMinute = "sina_cn_minute";

// Keeps the requested number of bars within 50 to 1000; the present constants 600 and 900 pass
// unchanged.
std::string datalen(int n) { return std::to_string(std::clamp(n, 50, 1000)); }

struct YahooWindow {
  const char* interval;
  const char* range;
};

// Pairs each bar length with how far back to ask: finer bars get a shorter range, from five days
// for "1m" to six months for "60m". Any other base gives nothing, and the caller refuses it before
// sending.
std::optional<YahooWindow> yahoo_window(std::string_view base) {
  if (base == "1m") return YahooWindow{"1m", "5d"};
  if (base == "5m") return YahooWindow{"5m", "1mo"};
  if (base == "15m") return YahooWindow{"15m", "60d"};
  if (base == "30m") return YahooWindow{"30m", "60d"};
  if (base == "60m") return YahooWindow{"60m", "6mo"};
  return std::nullopt;
}

asio::awaitable<Result<CandleList>> sina_cn_minute(const AppState& state, std::string thscode, std::string base) {
  const auto symbol = to_tencent_symbol(thscode);
  if (!symbol) co_return err(fmt::format("不支持分钟 K 线的标的: {}", thscode));
  // Having a Tencent symbol is not enough, because codes outside the mainland exchanges can have
  // one too; the prefix decides.
  if (!(symbol->starts_with("sh") || symbol->starts_with("sz") || symbol->starts_with("bj")))
    co_return err(fmt::format("仅支持 A 股分钟 K 线: {}", thscode));
  const int scale = sina_minute_scale(base);
  if (scale == 0) co_return err(fmt::format("A 股免费分钟源暂不支持周期: {}", base));
  http::QueryPairs query{{"symbol", *symbol},
                         {"scale", std::to_string(scale)},
                         {"ma", "no"},
                         {"datalen", datalen(SINA_CN_MINUTE_DATALEN)}};
  std::vector<http::Header> headers{{"Referer", state.sina_global_client.referer}};
  auto r = wire::answered(co_await state.tencent_client.sina_cn_minute_http.get(std::string(SINA_CN_MINUTE_PATH),
                                                                                std::move(query), std::move(headers)),
                          {"A 股分钟 K 线请求失败", "A 股分钟 K 线 HTTP", "A 股分钟 K 线请求失败"});
  if (!r) co_return Error{r.error()};
  auto bars = parse_sina_cn_minute_candles(r->text());
  if (!bars) co_return bars;
  // An empty list is turned into a failure here, so the wrapper that records health counts it
  // against the source.
  if (bars->empty()) co_return err("A 股分钟 K 线返回空数据");
  co_return bars;
}

}  // namespace

// Callers must test for 0 before they build a query, since 0 stands for a refusal and is not a
// usable scale. "1m" falls in that group.
int sina_minute_scale(std::string_view base) {
  if (base == "5m") return 5;
  if (base == "15m") return 15;
  if (base == "30m") return 30;
  if (base == "60m") return 60;
  return 0;
}

asio::awaitable<Result<CandleList>> fetch_sina_fx_minute_candles(AppState& state, std::string thscode,
                                                                 std::string base) {
  const GlobalInstrument* row = global_instrument_for_code(thscode);
  if (row == nullptr) co_return err(fmt::format("不支持的外汇/贵金属标的: {}", thscode));
  // This refusal and the others above the request return before health is touched, so asking for
  // an unsupported instrument cannot make the source look down.
  if (!row->is_fx) co_return err("贵金属/国际期货免费接口暂仅支持日线及以上周期");
  const int scale = sina_minute_scale(base);
  if (scale == 0) co_return err(fmt::format("外汇免费分钟源暂不支持周期: {}", base));
  const auto started = std::chrono::steady_clock::now();
  const SinaGlobalClient& client = state.sina_global_client;
  http::QueryPairs query{{"symbol", std::string(row->history_symbol)},
                         {"scale", std::to_string(scale)},
                         {"datalen", datalen(SINA_FX_MINUTE_DATALEN)}};
  std::vector<http::Header> headers{{"Referer", client.referer}};
  // Filled in by the call below. The error text alone does not say whether the connection failed
  // or the server answered with a bad status, and only the latter is recorded.
  wire::RequestFailure failure = wire::RequestFailure::None;
  auto r = wire::answered(
      co_await client.forex_http.get(std::string(SINA_FX_MINUTE_PATH), std::move(query), std::move(headers)),
      {"新浪外汇分钟线请求失败", "新浪外汇分钟线 HTTP", "读取新浪外汇分钟线失败"}, &failure);
  if (!r) {
    if (failure == wire::RequestFailure::Status)
      state.provider_health.record_failure(kSinaGlobal, std::nullopt, r.error());
    co_return Error{r.error()};
  }
  auto bars = parse_sina_fx_minute_candles(r->text());
  if (!bars) co_return bars;
  // An empty or unreadable answer returns before the success is booked, so it leaves health as it
  // was.
  if (bars->empty()) co_return err("新浪外汇分钟线返回空数据");
  state.provider_health.record_success(kSinaGlobal, std::nullopt, elapsed_ms(started));
  co_return bars;
}

asio::awaitable<Result<CandleList>> fetch_sina_global_daily_candles(AppState& state, std::string thscode) {
  const GlobalInstrument* row = global_instrument_for_code(thscode);
  if (row == nullptr) co_return err(fmt::format("不支持的外汇/贵金属标的: {}", thscode));
  const auto started = std::chrono::steady_clock::now();
  const SinaGlobalClient& client = state.sina_global_client;
  const bool fx = row->is_fx;
  const wire::RequestTexts texts =
      fx ? wire::RequestTexts{"新浪外汇日线请求失败", "新浪外汇日线 HTTP", "读取新浪外汇日线失败"}
         : wire::RequestTexts{"新浪贵金属日线请求失败", "新浪贵金属日线 HTTP", "读取新浪贵金属日线失败"};
  // Bound by reference to a client inside the shared state; forex and futures differ in client,
  // path, texts and parser, and all four must switch on the same flag.
  const http::Client& http = fx ? client.forex_http : client.futures_http;
  std::string path(fx ? SINA_FX_DAY_PATH : SINA_FUTURES_DAY_PATH);
  http::QueryPairs query{{"symbol", std::string(row->history_symbol)}};
  std::vector<http::Header> headers{{"Referer", client.referer}};
  auto r = wire::answered(co_await http.get(std::move(path), std::move(query), std::move(headers)), texts);
  // Request and parser failures are folded into one result, so the single branch below records
  // both.
  Result<CandleList> bars = r ? (fx ? parse_sina_fx_daily(r->text()) : parse_sina_futures_daily(r->text()))
                              : Result<CandleList>(Error{r.error()});
  if (!bars) {
    state.provider_health.record_failure(kSinaGlobal, std::nullopt, bars.error());
    co_return bars;
  }
  // The answer was readable but held no bars: the caller gets an error, yet neither a failure nor
  // a success is recorded.
  if (bars->empty()) co_return err(fmt::format("新浪未返回 {} 历史日线数据", thscode));
  state.provider_health.record_success(kSinaGlobal, std::nullopt, elapsed_ms(started));
  co_return bars;
}

// The inner coroutine has many early exits; wrapping it gives one place where each of them is
// booked exactly once. Since `started` comes from the caller, the recorded latency also covers
// what the caller did before this call.
asio::awaitable<Result<CandleList>> fetch_sina_cn_minute_candles(AppState& state, std::string thscode, std::string base,
                                                                 std::chrono::steady_clock::time_point started) {
  auto bars = co_await sina_cn_minute(state, std::move(thscode), std::move(base));
  if (bars) state.provider_health.record_success(kSinaCnMinute, std::nullopt, elapsed_ms(started));
  else state.provider_health.record_failure(kSinaCnMinute, std::nullopt, bars.error());
  co_return bars;
}

asio::awaitable<Result<CandleList>> fetch_yahoo_intraday_candles(AppState& state, std::string thscode, std::string base,
                                                                 std::string scope,
                                                                 std::chrono::steady_clock::time_point started) {
  // The coroutine reads its reference captures after it has been suspended, so it has to be
  // awaited within this function, while the parameters and the closure are still alive.
  auto fetch = [&]() -> asio::awaitable<Result<CandleList>> {
    const auto symbol = to_yahoo_symbol(thscode);
    const auto path = symbol ? yahoo_chart_path(*symbol) : std::nullopt;
    if (!path) co_return err(fmt::format("Yahoo 分钟线不支持该标的: {}", thscode));
    const auto window = yahoo_window(base);
    if (!window) co_return err(fmt::format("Yahoo 分钟线不支持周期: {}", base));
    http::QueryPairs query{{"range", window->range}, {"interval", window->interval}, {"includePrePost", "false"}};
    auto r = wire::answered(co_await state.yahoo_client.http.get(*path, std::move(query)),
                            {"Yahoo 分钟K请求失败", "Yahoo 分钟K HTTP", "Yahoo 分钟K请求失败"});
    if (!r) co_return Error{r.error()};
    auto answer = json::read_json(r->body, json::kRecordRules);
    if (!answer) co_return err(fmt::format("解析 Yahoo 分钟K JSON 失败: {}", answer.error()));
    co_return parse_yahoo_intraday_candles(*answer);
  };
  auto bars = co_await fetch();
  if (!bars) {
    // Only a text is at hand here, so it is classified first; kinds that do not count, whatever
    // step they came from, leave health untouched.
    if (counts_against_health(classify_provider_error(bars.error()).kind))
      state.provider_health.record_failure("yahoo", scope, bars.error());
  } else if (!bars->empty()) {
    // An empty list is returned as a success without being recorded. Unlike with the Sina
    // fetchers, callers therefore have to check for emptiness themselves.
    state.provider_health.record_success("yahoo", scope, elapsed_ms(started));
  }
  co_return bars;
}

}  // namespace quorvel
