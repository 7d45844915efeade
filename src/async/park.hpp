#pragma once
// A task parked until someone wakes it or a time limit passes. The parked task is owned by
// a pending timer on its executor, never by whoever may wake it: the waker holds a weak
// wake-up. So a task whose waker keeps a reference to it (a queue, a shared state) forms
// no cycle, and a pool that shuts down destroys it like any other pending wait.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

// Resumes the parked task: true when this call did, false when it had already resumed
// (its time ran out, another wake-up) or is gone. Holds no reference to the task.
using ParkWake = std::function<bool()>;

// Parks the calling task until its wake-up is called or `limit` passes (none: no limit).
// `publish` gets the wake-up once the task is parked and may call it at once. A wake-up
// also cancels the timer, so nothing stays armed once the task resumed.
template <class Publish>
boost::asio::awaitable<void> park(std::optional<std::chrono::steady_clock::duration> limit, Publish publish) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  auto initiation = [ex, limit, &publish](auto handler) {
    using H = decltype(handler);
    struct Parked {
      std::atomic<bool> resumed{false};
      std::optional<H> handler;
    };
    auto parked = std::make_shared<Parked>();
    auto to = asio::get_associated_executor(handler, ex);
    parked->handler.emplace(std::move(handler));
    auto resume = [to](const std::shared_ptr<Parked>& p) {
      if (p->resumed.exchange(true)) return false;
      asio::post(to, [p] { std::move (*p->handler)(); });
      return true;
    };
    auto timer = std::make_shared<asio::steady_timer>(ex);
    if (limit) timer->expires_after(*limit);
    else timer->expires_at(asio::steady_timer::time_point::max());
    timer->async_wait([timer, parked, resume](const boost::system::error_code&) { resume(parked); });
    ParkWake wake = [weak_parked = std::weak_ptr<Parked>(parked), weak_timer = std::weak_ptr<asio::steady_timer>(timer),
                     resume] {
      auto p = weak_parked.lock();
      if (!p || !resume(p)) return false;
      if (auto t = weak_timer.lock()) t->cancel();
      return true;
    };
    parked.reset();
    timer.reset();
    publish(std::move(wake));
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
}

}  // namespace quorvel
