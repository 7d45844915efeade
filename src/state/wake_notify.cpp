/*
 * Takes wake-ups from the one-slot channel; a channel error ends wait() normally, as it goes into
 * a local code instead of an exception.
 */
#include "state/wake_notify.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

boost::asio::awaitable<void> WakeNotify::wait() {
  boost::system::error_code ec;
  co_await ch_.async_receive(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
}

bool WakeNotify::try_take() {
  return ch_.try_receive([](boost::system::error_code) {});
}

}  // namespace quorvel
