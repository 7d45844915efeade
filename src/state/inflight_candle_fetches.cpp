/*
 * Both ways to end a fetch meet in finish(), which sets the flag and value under the lock, then
 * wakes the waiters. A receiver either finds the fetch closed and answers at once, or parks a
 * callback and reads the value after waking. The flag never goes back, so the value stays fixed.
 */
#include "state/inflight_candle_fetches.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvel {

namespace asio = boost::asio;

void PendingCandleFetch::send(const Value& v) { finish(v); }

void PendingCandleFetch::close() { finish(std::nullopt); }

bool PendingCandleFetch::open() const {
  std::lock_guard lock(mu_);
  return !closed_;
}

void PendingCandleFetch::finish(std::optional<Value> v) {
  std::vector<std::function<void()>> wake;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (v) value_ = std::make_shared<const Value>(std::move(*v));
    wake.swap(waiters_);
  }
  for (auto& w : wake) w();
}

asio::awaitable<std::optional<PendingCandleFetch::Value>> PendingCandleFetch::receive() {
  {
    std::lock_guard lock(mu_);
    if (closed_) {
      if (value_) co_return *value_;
      co_return std::nullopt;
    }
  }
  auto initiation = [this](auto handler) {
    auto ex = asio::get_associated_executor(handler);
    // std::function needs a copyable callable and the handler can only be moved, so it is shared.
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    auto resume = [ex, shared] { asio::post(ex, [shared] { (*shared)(); }); };
    std::unique_lock lock(mu_);
    // The fetch may have closed since the first check; finish() empties the list only once, so a
    // callback added now would never run.
    if (closed_) {
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(std::move(resume));
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
  std::lock_guard lock(mu_);
  if (value_) co_return *value_;  // each follower answers its own copy
  co_return std::nullopt;
}

}  // namespace quorvel
