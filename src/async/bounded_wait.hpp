#pragma once
// Waiting for a task at most so long: the task runs as a task of its own on the caller's
// executor; the caller gets its value when it ends in time, else none and the task goes
// on. A value that comes after the caller gave up goes to a late handler, which the
// caller installs once it has answered (so nothing it wrote meanwhile overwrites it).
// Copies of a BoundedTask share the one task, so several callers may wait on it.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>

#include "async/park.hpp"
#include "async/task_failure.hpp"

namespace quorvel {

template <class T>
class BoundedTask {
  struct State {
    std::mutex mu;
    std::optional<T> value;
    bool ended = false;        // the task ended (with or without a value)
    bool handed_over = false;  // the caller gave up: a value goes to `late`
    std::function<void(T)> late;
    std::vector<std::pair<std::uint64_t, ParkWake>> waiting;  // callers parked on the end
    std::uint64_t next_waiter = 0;
  };

public:
  BoundedTask() = default;

  // Starts `task` now. An exception that ends it is logged as `what` failing; waiters
  // then get none.
  static BoundedTask start(boost::asio::any_io_executor ex, boost::asio::awaitable<T> task,
                           const char* what = "bounded task") {
    BoundedTask b;
    b.launch(std::move(ex), std::move(task), what);
    return b;
  }

  // Starts `task` on a task made with the default constructor (so it can be published to
  // others before it runs, which may be at once on this thread).
  void launch(boost::asio::any_io_executor ex, boost::asio::awaitable<T> task, const char* what = "bounded task") {
    auto body = [](boost::asio::awaitable<T> t, std::shared_ptr<State> s,
                   const char* what) -> boost::asio::awaitable<void> {
      std::optional<T> v;
      try {
        v.emplace(co_await std::move(t));
      } catch (...) {
        report_task_failure(what, std::current_exception());
      }
      std::vector<std::pair<std::uint64_t, ParkWake>> waiting;
      std::function<void(T)> late;
      {
        std::lock_guard lock(s->mu);
        s->ended = true;
        if (s->handed_over) late = std::move(s->late);
        else s->value = std::move(v);
        waiting.swap(s->waiting);
      }
      if (late && v) late(std::move(*v));
      for (auto& w : waiting) w.second();
    };
    boost::asio::co_spawn(ex, body(std::move(task), s_, what), [](std::exception_ptr) {});
  }

  // The value when the task ends within `limit`; none when it is still running or ended
  // without one (an exception). The value is moved out: for one caller.
  boost::asio::awaitable<std::optional<T>> wait_for(std::chrono::steady_clock::duration limit) {
    auto s = s_;
    if (!co_await ended_within(s, limit)) co_return std::nullopt;
    std::lock_guard lock(s->mu);
    std::optional<T> v = std::move(s->value);
    s->value.reset();
    co_return v;
  }

  // The same for a task several callers wait on: each gets a copy.
  boost::asio::awaitable<std::optional<T>> wait_copy_for(std::chrono::steady_clock::duration limit) {
    auto s = s_;
    if (!co_await ended_within(s, limit)) co_return std::nullopt;
    std::lock_guard lock(s->mu);
    co_return s->value;
  }

  bool ended() const {
    std::lock_guard lock(s_->mu);
    return s_->ended;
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
  // Whether the task ended within `limit`.
  static boost::asio::awaitable<bool> ended_within(std::shared_ptr<State> s,
                                                   std::chrono::steady_clock::duration limit) {
    std::uint64_t id = 0;
    {
      std::lock_guard lock(s->mu);
      if (s->ended) co_return true;
      id = s->next_waiter++;
    }
    if (limit <= std::chrono::steady_clock::duration::zero()) co_return false;
    auto enqueue = [&s, id](ParkWake wake) {
      std::unique_lock lock(s->mu);
      if (!s->ended) {
        s->waiting.emplace_back(id, std::move(wake));
        return;
      }
      lock.unlock();
      wake();
    };
    co_await park(limit, std::move(enqueue));
    std::lock_guard lock(s->mu);
    if (s->ended) co_return true;
    std::erase_if(s->waiting, [id](const auto& w) { return w.first == id; });
    co_return false;
  }

  std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace quorvel
