#pragma once
// A mutex for tasks: a task that finds it taken waits without holding its thread, and
// waiters get it in arrival order. The holder may keep it across waits.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "async/park.hpp"

namespace quorvel {

class AsyncMutex {
  struct State {
    std::mutex mu;
    bool locked = false;
    std::deque<ParkWake> waiters;

    // Hands the mutex to the next waiter still parked, or frees it.
    void unlock() {
      for (;;) {
        ParkWake next;
        {
          std::lock_guard lock(mu);
          if (waiters.empty()) {
            locked = false;
            return;
          }
          next = std::move(waiters.front());
          waiters.pop_front();
        }
        if (next()) return;
      }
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

  // A waiter is parked (owned by its executor, reached from here only by a weak wake-up),
  // so one still queued when its pool shuts down is destroyed with the pool's other waits.
  boost::asio::awaitable<Guard> lock() {
    auto s = s_;
    {
      std::lock_guard lock(s->mu);
      if (!s->locked) {
        s->locked = true;
        co_return Guard(s);
      }
    }
    auto enqueue = [&s](ParkWake wake) {
      std::unique_lock lock(s->mu);
      if (s->locked) {
        s->waiters.push_back(std::move(wake));
        return;
      }
      s->locked = true;
      lock.unlock();
      wake();
    };
    co_await park(std::nullopt, std::move(enqueue));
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
