#pragma once
// Runs one coroutine to its end on a private io_context and hands back its value.

#include <exception>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace quorvel::testing {

template <class T>
T run_await(boost::asio::awaitable<T> task) {
  boost::asio::io_context ctx;
  std::optional<T> out;
  std::exception_ptr error;
  auto body = [&out](boost::asio::awaitable<T> t) -> boost::asio::awaitable<void> {
    out.emplace(co_await std::move(t));
  };
  boost::asio::co_spawn(ctx, body(std::move(task)), [&error](std::exception_ptr e) { error = e; });
  ctx.run();
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

}  // namespace quorvel::testing
