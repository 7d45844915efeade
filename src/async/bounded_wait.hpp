#pragma once
// Waiting for a task at most so long: the task runs as a task of its own on the caller's
// executor; the caller gets its value when it ends in time, else none and the task goes
// on. A value that comes after the caller gave up goes to a late handler, which the
// caller installs once it has answered (so nothing it wrote meanwhile overwrites it).

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

template <class T>
class BoundedTask {
  struct State {
    std::mutex mu;
    std::optional<T> value;
    bool ended = false;        // the task ended (with or without a value)
    bool handed_over = false;  // the caller gave up: a value goes to `late`
    std::function<void(T)> late;
    std::function<void()> wake;  // the waiting caller, once
  };

public:
  // Starts `task` now.
  static BoundedTask start(boost::asio::any_io_executor ex, boost::asio::awaitable<T> task) {
    BoundedTask b;
    auto s = b.s_;
    auto body = [](boost::asio::awaitable<T> t, std::shared_ptr<State> s) -> boost::asio::awaitable<void> {
      std::optional<T> v;
      try {
        v.emplace(co_await std::move(t));
      } catch (...) {
      }
      std::function<void()> wake;
      std::function<void(T)> late;
      {
        std::lock_guard lock(s->mu);
        s->ended = true;
        if (s->handed_over) {
          late = std::move(s->late);
        } else {
          s->value = std::move(v);
          wake = std::move(s->wake);
        }
      }
      if (late && v) late(std::move(*v));
      if (wake) wake();
    };
    boost::asio::co_spawn(ex, body(std::move(task), s), [](std::exception_ptr) {});
    return b;
  }

  // The value when the task ends within `limit`; none when it is still running or ended
  // without one (an exception).
  boost::asio::awaitable<std::optional<T>> wait_for(std::chrono::steady_clock::duration limit) {
    namespace asio = boost::asio;
    auto s = s_;
    {
      std::lock_guard lock(s->mu);
      if (s->ended) co_return take(*s);
    }
    if (limit <= std::chrono::steady_clock::duration::zero()) co_return std::nullopt;
    auto ex = co_await asio::this_coro::executor;
    auto initiation = [s, ex, limit](auto handler) {
      using H = decltype(handler);
      struct Once {
        std::atomic<bool> fired{false};
        std::optional<H> h;
      };
      auto once = std::make_shared<Once>();
      once->h.emplace(std::move(handler));
      auto fire = [ex](const std::shared_ptr<Once>& once) {
        if (once->fired.exchange(true)) return;
        asio::post(ex, [once] { std::move (*once->h)(); });
      };
      // The pending timer owns the waiting caller; the state only reaches it, else the
      // state and the caller's frame would own each other and a caller abandoned at
      // shutdown would never be destroyed.
      auto timer = std::make_shared<asio::steady_timer>(ex, limit);
      timer->async_wait([timer, once, fire](const boost::system::error_code&) { fire(once); });
      bool now = false;
      {
        std::lock_guard lock(s->mu);
        if (s->ended) now = true;
        else s->wake = [weak = std::weak_ptr<Once>(once), fire] {
          if (auto o = weak.lock()) fire(o);
        };
      }
      if (now) fire(once);
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
    std::lock_guard lock(s->mu);
    if (s->ended) co_return take(*s);
    s->wake = nullptr;
    co_return std::nullopt;
  }

  // The caller has answered without the value: a value that arrives from now on (or has
  // just arrived) goes to `late`, on the task's thread or this one.
  void on_late(std::function<void(T)> late) {
    std::optional<T> ready;
    {
      std::lock_guard lock(s_->mu);
      s_->handed_over = true;
      if (s_->ended) {
        ready = std::move(s_->value);
        s_->value.reset();
      } else {
        s_->late = std::move(late);
        return;
      }
    }
    if (ready && late) late(std::move(*ready));
  }

private:
  static std::optional<T> take(State& s) {
    std::optional<T> v = std::move(s.value);
    s.value.reset();
    return v;
  }
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace quorvel
