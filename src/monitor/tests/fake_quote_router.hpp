/*
 * Stands in for the snapshot routing step, so a test decides what a poll receives and when.
 * plug_into() installs a coroutine that records the call, waits on the gate if hold() has set one,
 * and then returns what answer yields; its counters show how many calls overlapped. EventLog
 * copies the bus's events into a list in the order they arrive. Both hand their own address to the
 * app, so they must outlive any work it still runs, and each guards its records with a mutex
 * because the runtime's threads write while the test thread reads.
 */
#pragma once
// Test doubles for the monitor: a scripted quote router plugged into the seam, and a
// recorder of the events sent to the page.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "state/app_state.hpp"

namespace quorvel::testing {

// Waits (briefly polling) until pred holds; false after `limit`.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds passes even with a zero
  // limit.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline QuoteSnapshot test_quote(std::string code, double last, double pct = 0) {
  QuoteSnapshot q;
  // A code without a dot becomes the ticker whole, since substr accepts npos as a length. This
  // must run before code is moved from.
  q.ticker = code.substr(0, code.find('.'));
  q.thscode = std::move(code);
  q.last_price = last;
  q.price_change_ratio_pct = pct;
  q.open_price = q.high_price = q.low_price = last;
  return q;
}

class FakeQuoteRouter {
public:
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  struct Call {
    std::vector<std::string> codes;
    bool full_fallback = false;
  };

  // What every call answers.
  std::function<Result<RoutedSnapshots>(const std::vector<std::string>&)> answer = [](const std::vector<std::string>&) {
    return RoutedSnapshots{};
  };

  // From now on each call waits inside the router until release() lets one go.
  void hold(boost::asio::any_io_executor ex) { gate_ = std::make_shared<Channel>(ex, 16); }
  // Needs an earlier hold(). With nobody waiting, the token stays in the channel's buffer and lets
  // the next call straight through.
  void release() { (void)gate_->try_send(boost::system::error_code{}); }
  // A channel must go before the runtime it was made on.
  void drop_hold() { gate_.reset(); }

  void plug_into(AppState& state) {
    state.monitor.route_snapshots = [this](AppState&, std::vector<std::string> codes,
                                           bool full_fallback) -> boost::asio::awaitable<Result<RoutedSnapshots>> {
      {
        std::lock_guard lock(mu_);
        calls_.push_back({codes, full_fallback});
        // Counted before the gate, so a second call entering while the first is held shows as 2.
        max_active_ = std::max(max_active_, ++active_);
      }
      // The local copy keeps the channel alive while this call is suspended, even if gate_ is
      // reset meanwhile.
      if (auto gate = gate_) {
        boost::system::error_code ec;
        co_await gate->async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      }
      auto r = answer(codes);
      {
        std::lock_guard lock(mu_);
        --active_;
      }
      co_return r;
    };
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::size_t call_count() const {
    std::lock_guard lock(mu_);
    return calls_.size();
  }
  int max_active() const {
    std::lock_guard lock(mu_);
    return max_active_;
  }

private:
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  int active_ = 0;
  int max_active_ = 0;
  // Not covered by mu_, so set or drop it only while no call is running.
  std::shared_ptr<Channel> gate_;
};

class EventLog {
public:
  explicit EventLog(host::EventBus& bus) {
    bus.subscribe([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload);
    });
  }
  std::vector<std::pair<std::string, std::string>> all() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : all()) out.push_back(e.first);
    return out;
  }
  std::vector<std::string> payloads(const std::string& name) const {
    std::vector<std::string> out;
    for (auto& e : all())
      if (e.first == name) out.push_back(e.second);
    return out;
  }

private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace quorvel::testing
