#pragma once
// Several awaitables run at the same time on the caller's executor; the caller resumes
// once every one has finished.
//
// Built on a count and a parked caller rather than on Asio's parallel group: on a pool of
// several threads the group's launch loop can still be walking its operations when the
// last of them completes on another thread and frees them.

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/park.hpp"

namespace quorvel {

namespace join_detail {

// What each task left: its value, or the exception that ended it.
template <class T>
struct Settled {
  std::optional<T> value;
  std::exception_ptr failure;
};

template <class T>
struct JoinState {
  std::mutex mu;
  std::vector<Settled<T>> settled;
  std::size_t left = 0;
  ParkWake wake;  // the parked caller, once it is parked
};

template <class T>
boost::asio::awaitable<std::optional<T>> as_optional(boost::asio::awaitable<T> task) {
  co_return co_await std::move(task);
}

// Every task run at once on the caller's executor; what each left, in the order given.
template <class T>
boost::asio::awaitable<std::vector<Settled<T>>> settle_all(std::vector<boost::asio::awaitable<T>> tasks) {
  namespace asio = boost::asio;
  if (tasks.empty()) co_return std::vector<Settled<T>>{};
  auto ex = co_await asio::this_coro::executor;
  auto state = std::make_shared<JoinState<T>>();
  state->settled.resize(tasks.size());
  state->left = tasks.size();
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    asio::co_spawn(ex, as_optional(std::move(tasks[i])), [state, i](std::exception_ptr e, std::optional<T> r) {
      ParkWake wake;
      {
        std::lock_guard lock(state->mu);
        state->settled[i].failure = e;
        if (!e) state->settled[i].value = std::move(r);
        if (--state->left == 0) wake = std::move(state->wake);
      }
      if (wake) wake();
    });
  }
  co_await park(std::nullopt, [&state](ParkWake wake) {
    {
      std::lock_guard lock(state->mu);
      if (state->left != 0) {
        state->wake = std::move(wake);
        return;
      }
    }
    wake();
  });
  std::lock_guard lock(state->mu);
  co_return std::move(state->settled);
}

}  // namespace join_detail

// The results in the order of `tasks`; none for a task that ended by an exception.
template <class T>
boost::asio::awaitable<std::vector<std::optional<T>>> join_all(std::vector<boost::asio::awaitable<T>> tasks) {
  auto settled = co_await join_detail::settle_all(std::move(tasks));
  std::vector<std::optional<T>> out;
  out.reserve(settled.size());
  for (auto& s : settled) out.push_back(std::move(s.value));
  co_return out;
}

// Both results, first then second; an exception of either is rethrown after both ended.
template <class A, class B>
boost::asio::awaitable<std::pair<A, B>> join_both(boost::asio::awaitable<A> a, boost::asio::awaitable<B> b) {
  using Either = std::variant<A, B>;
  auto first = [](boost::asio::awaitable<A> t) -> boost::asio::awaitable<Either> {
    co_return Either(std::in_place_index<0>, co_await std::move(t));
  };
  auto second = [](boost::asio::awaitable<B> t) -> boost::asio::awaitable<Either> {
    co_return Either(std::in_place_index<1>, co_await std::move(t));
  };
  std::vector<boost::asio::awaitable<Either>> tasks;
  tasks.push_back(first(std::move(a)));
  tasks.push_back(second(std::move(b)));
  auto settled = co_await join_detail::settle_all(std::move(tasks));
  for (const auto& s : settled)
    if (s.failure) std::rethrow_exception(s.failure);
  co_return std::pair<A, B>(std::get<0>(std::move(*settled[0].value)), std::get<1>(std::move(*settled[1].value)));
}

}  // namespace quorvel
