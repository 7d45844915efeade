#pragma once
// A mutex for tasks: a task that finds it taken waits without holding its thread, and
// waiters get it in arrival order. The holder may keep it across waits.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

class AsyncMutex {
  struct State {
    std::mutex mu;
    bool locked = false;
    std::deque<std::function<void()>> waiters;

    // Hands the mutex to the next waiter, or frees it.
    void unlock() {
      std::function<void()> next;
      {
        std::lock_guard lock(mu);
        if (waiters.empty()) {
          locked = false;
          return;
        }
        next = std::move(waiters.front());
        waiters.pop_front();
      }
      next();
    }
  };

public:
  // Releases the mutex when it goes; it shares the mutex's state, so a guard that outlives
  // the mutex (a task torn down at exit) stays harmless.
  class Guard {
  public:
    Guard() = default;
    Guard(Guard&& o) noexcept : s_(std::move(o.s_)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        s_ = std::move(o.s_);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (auto s = std::move(s_)) s->unlock();
    }
    bool owns() const { return s_ != nullptr; }

  private:
    friend class AsyncMutex;
    explicit Guard(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
  };

  boost::asio::awaitable<Guard> lock() {
    namespace asio = boost::asio;
    auto s = s_;
    {
      std::lock_guard lock(s->mu);
      if (!s->locked) {
        s->locked = true;
        co_return Guard(s);
      }
    }
    auto initiation = [s](auto handler) {
      auto ex = asio::get_associated_executor(handler);
      auto shared = std::make_shared<decltype(handler)>(std::move(handler));
      auto resume = [ex, shared] { asio::post(ex, [shared] { (*shared)(); }); };
      std::unique_lock lock(s->mu);
      if (!s->locked) {
        s->locked = true;
        lock.unlock();
        resume();
        return;
      }
      s->waiters.push_back(std::move(resume));
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation,
                                                                          asio::use_awaitable);
    co_return Guard(s);
  }

  // Takes the mutex when it is free.
  Guard try_lock() {
    std::lock_guard lock(s_->mu);
    if (s_->locked) return Guard();
    s_->locked = true;
    return Guard(s_);
  }

private:
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace quorvel
