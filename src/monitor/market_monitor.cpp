#include "monitor/market_monitor.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "market/china_time.hpp"
#include "monitor/alert_evaluation.hpp"
#include "monitor/alert_webhook.hpp"
#include "monitor/fired_alerts.hpp"
#include "monitor/live_bar_step.hpp"
#include "monitor/monitor_codes.hpp"
#include "monitor/monitor_events.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

// A page that cannot be told is not the poll's failure.
void send_event(App& app, const char* name, const std::string& payload) {
  try {
    app.events.emit(name, payload);
  } catch (...) {
  }
}

std::string webhook_url(Storage& storage) {
  auto stored = storage.get_app_kv("alert_webhook_url");
  if (!stored || !stored->has_value()) return {};
  return trimmed(**stored);
}

std::vector<QuoteSnapshot> live_quotes_of(const RoutedSnapshots& routed) {
  std::vector<QuoteSnapshot> out;
  out.reserve(routed.live_codes.size());
  for (const auto& q : routed.quotes)
    if (routed.live_codes.count(q.thscode)) out.push_back(q);
  return out;
}

// Steps after the quotes: alerts of live-answered codes, write-back, pushes, event.
void fire_alerts(App& app, const RoutedSnapshots& routed, std::int64_t now_ms) {
  Storage& storage = *app.state.storage;
  auto alerts = storage.list_alerts();
  if (!alerts) return;
  // A demo quote (or one made from end-of-day bars) never fires an alert.
  auto evaluation = evaluate_alerts(std::move(*alerts), live_quotes_of(routed), now_ms);
  if (!evaluation.changed) return;
  auto outcome = store_fired_alerts(storage, std::move(evaluation));
  if (outcome.triggered.empty()) return;
  const std::string url = webhook_url(storage);
  if (!url.empty()) {
    for (const auto& t : outcome.triggered) {
      auto title = fmt::format("Quorvel 警报 · {} ({})", t.name, t.symbol);
      app.runtime.spawn(webhook_push_task(url, std::move(title), t.message), "alert webhook push");
    }
  }
  send_event(app, ALERTS_TRIGGERED_EVENT, alerts_triggered_event_json(outcome.triggered, outcome.alerts));
}

}  // namespace

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> poll_monitor_once(
    App& app, std::optional<std::vector<std::string>> extra_codes, bool background) {
  AppState& state = app.state;
  auto pass = co_await state.monitor.poll_gate.enter();

  auto codes = collect_monitor_codes(state, extra_codes);
  if (codes.empty()) co_return std::vector<QuoteSnapshot>{};
  auto routed = co_await state.monitor.route_snapshots(state, std::move(codes), !background);
  if (!routed) co_return Error{routed.error()};
  if (routed->quotes.empty()) co_return std::vector<QuoteSnapshot>{};

  const std::int64_t now_ms = unix_now_ms();
  send_event(app, SNAPSHOTS_UPDATED_EVENT, snapshots_event_json(routed->quotes, now_ms));

  const auto live = live_quote_map(*routed);
  for (const auto& u : merge_live_series(state.candle_cache, live, now_ms))
    send_event(app, LIVE_BAR_UPDATED_EVENT, live_bar_event_json(u.key, u.candle, u.is_new_bar));

  fire_alerts(app, *routed, now_ms);
  co_return std::move(routed->quotes);
}

std::chrono::milliseconds scheduled_wait() { return next_interval(unix_now_ms()); }

boost::asio::awaitable<void> run_market_monitor(App& app, MonitorTiming timing) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(timing.start_delay);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  for (;;) {
    try {
      auto r = co_await poll_monitor_once(app, std::nullopt, true);
      if (!r) std::fprintf(stderr, "background market monitor poll error: %s\n", r.error().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "background market monitor poll error: %s\n", e.what());
    }
    timer.expires_after(timing.next_wait());
    co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) || app.state.monitor_wake.wait());
  }
}

void start_market_monitor(App& app, MonitorTiming timing) {
  asio::co_spawn(asio::make_strand(app.runtime.executor()), run_market_monitor(app, std::move(timing)),
                 [](std::exception_ptr e) {
                   if (!e) return;
                   try {
                     std::rethrow_exception(e);
                   } catch (const std::exception& ex) {
                     std::fprintf(stderr, "market monitor stopped: %s\n", ex.what());
                   } catch (...) {
                     std::fprintf(stderr, "market monitor stopped\n");
                   }
                 });
}

}  // namespace quorvel
