#pragma once
// Waits between attempts of a request. Clients hold one of these so that tests can check
// the retry timing without sleeping through it.

#include <chrono>
#include <functional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

using WaitFn = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;

// A timer wait of the runtime: the waiting task gives its thread up.
inline boost::asio::awaitable<void> steady_wait(std::chrono::milliseconds d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

inline WaitFn timer_wait() { return &steady_wait; }

}  // namespace quorvel
