#pragma once
// Several awaitables run at the same time on the caller's executor; the caller resumes
// once every one has finished.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

namespace join_detail {
template <class T>
boost::asio::awaitable<std::optional<T>> as_optional(boost::asio::awaitable<T> task) {
  co_return co_await std::move(task);
}
}  // namespace join_detail

// The results in the order of `tasks`; none for a task that ended by an exception.
template <class T>
boost::asio::awaitable<std::vector<std::optional<T>>> join_all(std::vector<boost::asio::awaitable<T>> tasks) {
  namespace asio = boost::asio;
  std::vector<std::optional<T>> out;
  if (tasks.empty()) co_return out;
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, join_detail::as_optional(std::move(tasks.front())), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(tasks.size());
  for (auto& t : tasks) ops.push_back(asio::co_spawn(ex, join_detail::as_optional(std::move(t)), asio::deferred));
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  auto [order, errors, results] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  out.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) out.push_back(errors[i] ? std::nullopt : std::move(results[i]));
  co_return out;
}

// Both results, first then second; an exception of either is rethrown after both ended.
template <class A, class B>
boost::asio::awaitable<std::pair<A, B>> join_both(boost::asio::awaitable<A> a, boost::asio::awaitable<B> b) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(ex, join_detail::as_optional(std::move(a)), asio::deferred),
      asio::co_spawn(ex, join_detail::as_optional(std::move(b)), asio::deferred));
  auto [order, ea, ra, eb, rb] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  if (ea) std::rethrow_exception(ea);
  if (eb) std::rethrow_exception(eb);
  co_return std::pair<A, B>(std::move(*ra), std::move(*rb));
}

}  // namespace quorvel
