/*
 * Probes each data source with one small request and reports whether it worked, a message for the
 * user and the time taken in milliseconds. A source that fails still produces a normal JSON reply
 * with ok set to false; an error reply is kept for a key store that cannot be read. The Tencent
 * and crypto probes also record their outcome in the provider health shared through the app state.
 */
#include "commands/connection_test_commands.hpp"

#include <chrono>
#include <numeric>

#include <fmt/format.h>

#include "commands/connection_test_result.hpp"
#include "commands/stored_api_key.hpp"
#include "market_data/router/ticker_search.hpp"
#include "providers/fuyao/fuyao_get.hpp"
#include "providers/http/body_decoding.hpp"
#include "providers/tickflow/tickflow_records.hpp"
#include "state/app_state.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

Reply answer(bool ok, std::string message, std::uint64_t latency_ms) {
  return reply_json(serialize_connection_test_result({ok, std::move(message), latency_ms}));
}

// Differences that are zero or negative give 0, since a negative count cast to unsigned would turn
// into a huge number. Fractions are cut off, so 2.9 ms reports 2.
std::uint64_t ms_between(Clock::time_point from, Clock::time_point to) {
  return to > from
             ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count())
             : 0;
}

asio::awaitable<Reply> test_fuyao(App& app, CommandArgs args) {
  std::string key;
  // A key typed by the user wins over the stored one, which lets it be tested before it is saved.
  // A blank entry counts as not given and falls through to the store.
  if (auto given = args.opt_text("apiKey"); given && !is_blank(*given)) {
    key = trimmed(*given);
  } else {
    auto stored = read_fuyao_api_key(*app.state.storage);
    if (!stored) co_return reply_error(stored.error());  // a store error, never "no key"
    key = stored->value_or("");
  }
  // Ends before the clock starts, so no request is sent and the latency is 0.
  if (key.empty()) co_return answer(false, "请先输入同花顺扶摇 API Key", 0);
  const auto start = Clock::now();
  http::QueryPairs query{{"q", "300750"}, {"limit", "1"}};
  auto r = co_await fuyao_get<RawTicker>(*app.state.fuyao_client, key, FUYAO_TICKER_SEARCH_PATH, std::move(query));
  // Taken before the result is checked, so success and failure report the same measure.
  const auto latency = elapsed_ms(start);
  if (!r) co_return answer(false, r.error(), latency);
  co_return answer(true, "连接成功，同花顺扶摇 API Key 验证通过", latency);
}

asio::awaitable<Reply> test_tickflow(App& app, CommandArgs) {
  const auto start = Clock::now();
  auto r = co_await app.state.tickflow_client->web_client.get("/exchanges");
  // Without a response there is no header time to use, so this failure reports the full elapsed
  // time.
  if (!r) co_return answer(false, fmt::format("连接 TickFlow 免费接口失败: {}", r.error()), elapsed_ms(start));
  // Measured when the status and headers came, before the body was read.
  const auto latency = ms_between(start, r->headers_at);
  if (!r->success())
    co_return answer(false, fmt::format("TickFlow HTTP {}: {}", r->status, http::body_excerpt(r->body)), latency);
  auto parsed = parse_exchanges_response(r->body);
  if (!parsed) co_return answer(false, fmt::format("解析 TickFlow 响应失败: {}", parsed.error()), latency);
  std::uint64_t total = 0;
  std::string list;
  // Two exchanges A with 3 and B with 2 give a total of 5 and the list "A(3) / B(2)".
  for (const auto& e : parsed->data) {
    total += e.count;
    list += fmt::format("{}{}({})", list.empty() ? "" : " / ", e.exchange, e.count);
  }
  co_return answer(true, fmt::format("TickFlow 免费接口连通正常，共 {} 标的 [{}]", total, list), latency);
}

asio::awaitable<Reply> test_tencent(App& app, CommandArgs) {
  AppState& state = app.state;
  const auto start = Clock::now();
  std::vector<std::string> codes{"300750.SZ"};
  auto r = co_await fetch_tencent_quotes(state.tencent_client, std::move(codes));
  const auto latency = elapsed_ms(start);
  if (!r) {
    state.provider_health.record_failure("tencent", std::nullopt, r.error());
    co_return answer(false, r.error(), latency);
  }
  state.provider_health.record_success("tencent", std::nullopt, latency);
  // An empty list still counts as a working connection; the price is left out because front()
  // needs at least one element.
  const std::string price = r->empty() ? "" : fmt::format("（300750.SZ 现价 {:.2f}）", r->front().last_price);
  co_return answer(true, "腾讯免费实时行情连接正常" + price, latency);
}

// Tries Binance first and asks OKX only if that fails. The Binance failure is recorded even when
// OKX then succeeds, and the reply is ok if either source answered.
asio::awaitable<Reply> test_crypto(App& app, CommandArgs) {
  AppState& state = app.state;
  const auto start = Clock::now();
  std::vector<std::string> codes{"BTCUSDT.CRYPTO"};
  auto binance = co_await fetch_binance_tickers(state.crypto_client, std::move(codes));
  if (binance) {
    const auto latency = elapsed_ms(start);
    state.provider_health.record_success("binance", std::nullopt, latency);
    const std::string price =
        binance->empty() ? "" : fmt::format("（BTCUSDT 现价 {:.2f}）", binance->front().last_price);
    co_return answer(true, "Binance Vision 加密行情连接正常" + price, latency);
  }
  state.provider_health.record_failure("binance", std::nullopt, binance.error());
  auto okx = co_await fetch_okx_ticker(state.crypto_client, "BTCUSDT.CRYPTO");
  // The clock is not restarted for OKX, so the figure includes the failed Binance attempt: 3,000
  // ms there and 200 ms here report 3,200.
  const auto latency = elapsed_ms(start);
  if (!okx)
    co_return answer(false, fmt::format("Binance 失败: {}；OKX 失败: {}", binance.error(), okx.error()), latency);
  state.provider_health.record_success("okx", std::nullopt, latency);
  co_return answer(true, fmt::format("Binance 暂不可用，已自动切换 OKX 备源（BTCUSDT 现价 {:.2f}）", okx->last_price),
                   latency);
}

asio::awaitable<Reply> test_sina_global(App& app, CommandArgs) {
  AppState& state = app.state;
  const auto start = Clock::now();
  std::vector<std::string> codes{"XAUUSD.METAL", "USDCNY.FX"};
  // The fetch is handed the provider health itself, and this handler records nothing of its own.
  auto r = co_await fetch_sina_global_snapshots(state.sina_global_client, std::move(codes), state.provider_health);
  const auto latency = elapsed_ms(start);
  if (!r) co_return answer(false, r.error(), latency);
  std::string joined;
  // Joins whatever quotes came back, so a missing instrument shortens the message without failing
  // the test.
  for (const auto& q : *r) joined += fmt::format("{}{} {:.2f}", joined.empty() ? "" : " · ", q.ticker, q.last_price);
  co_return answer(true, fmt::format("新浪外汇/黄金行情连接正常（{}）", joined), latency);
}

}  // namespace

void register_connection_test_commands(Dispatcher& d) {
  d.add_async("test_fuyao_connection", test_fuyao);
  d.add_async("test_tickflow_connection", test_tickflow);
  d.add_async("test_tencent_connection", test_tencent);
  d.add_async("test_crypto_connection", test_crypto);
  d.add_async("test_sina_global_connection", test_sina_global);
}

}  // namespace quorvel
