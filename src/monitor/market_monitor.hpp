#pragma once
// The market monitor: one long-lived task that polls quotes on the trading-hours
// schedule, and the poll round it runs (also run on demand by "poll_snapshots_now").

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "monitor/monitor_schedule.hpp"
#include "state/app_state.hpp"
#include "util/result.hpp"

namespace quorvel {

// One poll: codes, quotes through the quote router, "snapshots-updated", the live-bar
// merge with "live-bar-updated", the alerts of live-answered codes, their write-back,
// webhook pushes and "alerts-triggered". Answers the quotes (empty when there was
// nothing to ask) or the router's error text. Polls run one at a time, so an alert
// fires at most once. `background` clears the router's full fallback.
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> poll_monitor_once(
    App& app, std::optional<std::vector<std::string>> extra_codes, bool background);

// next_interval at the wall clock's present instant.
std::chrono::milliseconds scheduled_wait();

struct MonitorTiming {
  MonitorTiming() {}  // not an aggregate: see WebhookOptions

  // Before the first poll; a wake-up does not shorten it (it stays pending).
  std::chrono::milliseconds start_delay = MONITOR_START_DELAY;
  // The wait after each poll, unless monitor_wake ends it first.
  std::function<std::chrono::milliseconds()> next_wait = &scheduled_wait;
};

// Never returns.
boost::asio::awaitable<void> run_market_monitor(App& app, MonitorTiming timing = {});

// Starts run_market_monitor as a task of the runtime, on a strand of its own.
void start_market_monitor(App& app, MonitorTiming timing = {});

}  // namespace quorvel
