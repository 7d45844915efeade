#pragma once
// Lets one poll round run at a time: a poll that finds another running waits for it
// (without blocking its thread) and then runs on its own. Waiters go in arrival order.

#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

class PollGate {
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

public:
  // Held while a poll runs; the gate opens again when it goes. It keeps the gate's
  // channel alive by itself, so it may outlive the state that holds the gate.
  class Pass {
  public:
    Pass() = default;
    explicit Pass(std::shared_ptr<Channel> ch) : ch_(std::move(ch)) {}
    Pass(Pass&& o) noexcept = default;
    Pass& operator=(Pass&& o) noexcept {
      if (this != &o) {
        release();
        ch_ = std::move(o.ch_);
      }
      return *this;
    }
    ~Pass() { release(); }
    void release() {
      if (auto ch = std::move(ch_)) (void)ch->try_receive([](boost::system::error_code) {});
    }

  private:
    std::shared_ptr<Channel> ch_;
  };

  explicit PollGate(boost::asio::any_io_executor ex) : ch_(std::make_shared<Channel>(ex, 1)) {}

  // Waits until no other pass is held.
  boost::asio::awaitable<Pass> enter() {
    auto ch = ch_;
    co_await ch->async_send(boost::system::error_code{}, boost::asio::use_awaitable);
    co_return Pass(std::move(ch));
  }

private:
  std::shared_ptr<Channel> ch_;
};

}  // namespace quorvel
