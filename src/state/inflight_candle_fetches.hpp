#pragma once
// The candle fetches under way, one per series: the first request of a series (the
// leader) routes it, identical requests arriving meanwhile (followers) wait for its one
// result. A fetch is closed when its leader sends the result or ends without one; a
// follower of a fetch closed without a result routes alone.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "async/async_mutex.hpp"
#include "market/candles_response.hpp"
#include "state/candle_series_cache.hpp"
#include "util/result.hpp"

namespace quorvel {

// One leader's result, delivered once to every follower that waits for it.
class PendingCandleFetch {
public:
  using Value = Result<CandlesResponse>;

  // Delivers the result (the first call counts) and wakes every follower.
  void send(const Value& v);
  // Ends the fetch without a result (a leader that did not finish).
  void close();
  bool open() const;
  // The leader's result, or none when the fetch closed without one. Returns at once when
  // the fetch is already closed.
  boost::asio::awaitable<std::optional<Value>> receive();

private:
  void finish(std::optional<Value> v);
  mutable std::mutex mu_;
  bool closed_ = false;
  std::shared_ptr<const Value> value_;
  std::vector<std::function<void()>> waiters_;
};

// Held by a leader: closes the fetch without a result if the leader goes away before
// sending (an exception, a cancelled task), so no follower waits for ever.
class PendingCandleFetchSender {
public:
  explicit PendingCandleFetchSender(std::shared_ptr<PendingCandleFetch> f) : f_(std::move(f)) {}
  PendingCandleFetchSender(PendingCandleFetchSender&&) = default;
  ~PendingCandleFetchSender() {
    if (f_) f_->close();
  }
  void send(const PendingCandleFetch::Value& v) {
    f_->send(v);
    f_.reset();
  }

private:
  std::shared_ptr<PendingCandleFetch> f_;
};

// The map, behind an asynchronous mutex held for map operations only.
struct InFlightCandleFetches {
  AsyncMutex mu;
  std::unordered_map<SeriesKey, std::shared_ptr<PendingCandleFetch>, SeriesKeyHash> map;
};

}  // namespace quorvel
