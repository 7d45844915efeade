#pragma once
// A wake-up notification that keeps at most one pending wake-up: a notify given while
// nobody waits makes the next wait return at once; further notifies add nothing.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

namespace quorvel {

class WakeNotify {
public:
  explicit WakeNotify(boost::asio::any_io_executor ex) : ch_(ex, 1) {}

  // Never blocks.
  void notify() { (void)ch_.try_send(boost::system::error_code{}); }
  boost::asio::awaitable<void> wait();
  // Takes a pending wake-up without waiting; true when there was one.
  bool try_take();

private:
  // Notified from the shells' threads, awaited on the runtime: the thread-safe kind.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> ch_;
};

}  // namespace quorvel
