/*
 * Runs one monitor poll on demand and sends a test message to an alert webhook. The poll answers
 * with quotes or an error reply. The webhook test answers with ok, a message and a latency even
 * when sending fails; only a failed read of the stored address is an error reply.
 */
#include "commands/monitor_commands.hpp"

#include "commands/connection_test_result.hpp"
#include "market/market_json.hpp"
#include "monitor/alert_webhook.hpp"
#include "monitor/market_monitor.hpp"
#include "providers/provider_health.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

constexpr const char* kTestTitle = "Quorvel Webhook 连通性测试";
constexpr const char* kTestMessage = "警报外部推送配置成功，盘中触发价格/涨跌幅警报时将自动推送到此通道。";

boost::asio::awaitable<Reply> poll_snapshots_now(App& app, CommandArgs a) {
  auto extra = a.optional("extraCodes", decode::as_string_list);
  auto quotes = co_await poll_monitor_once(app, std::move(extra), false);
  if (!quotes) co_return reply_error(quotes.error());
  co_return reply_json(serialize_snapshots(*quotes));
}

boost::asio::awaitable<Reply> test_alert_webhook(App& app, CommandArgs a) {
  std::string url;
  // A non-blank argument wins, so an address can be tried before it is saved. Otherwise the stored
  // one is used, and with neither the url stays empty.
  if (auto given = a.opt_text("webhookUrl"); given && !is_blank(*given)) {
    url = trimmed(*given);
  } else {
    auto stored = app.state.storage->get_app_kv("alert_webhook_url");
    if (!stored) co_return reply_error(stored.error());
    if (stored->has_value()) url = trimmed(**stored);
  }
  // Started after the storage lookup, so the latency covers the send alone.
  const auto start = std::chrono::steady_clock::now();
  // This only creates the coroutine; an asio awaitable starts running when it is awaited on the
  // next line.
  auto send = send_alert_webhook(std::move(url), kTestTitle, kTestMessage);
  auto sent = co_await std::move(send);
  ConnectionTestResult result;
  result.latency_ms = elapsed_ms(start);
  result.ok = sent.ok();
  result.message = sent ? "Webhook 测试消息发送成功" : sent.error();
  co_return reply_json(serialize_connection_test_result(result));
}

}  // namespace

void register_monitor_commands(Dispatcher& d) {
  d.add_async("poll_snapshots_now", &poll_snapshots_now);
  d.add_async("test_alert_webhook", &test_alert_webhook);
}

}  // namespace quorvel
