#pragma once
// A wait for clients with injectable waits that records what was asked.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "async/wait_fn.hpp"

namespace quorvel::testing {

// Every wait asked for, in order; each is really waited for a tenth of its length, so a
// fake server's request log still shows the spacing.
struct RecordedWaits {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::chrono::milliseconds>> asked =
      std::make_shared<std::vector<std::chrono::milliseconds>>();

  WaitFn fn() const {
    return [mu = mu, asked = asked](std::chrono::milliseconds d) -> boost::asio::awaitable<void> {
      {
        std::lock_guard lock(*mu);
        asked->push_back(d);
      }
      co_await steady_wait(d / 10);
    };
  }
  std::vector<std::chrono::milliseconds> list() const {
    std::lock_guard lock(*mu);
    return *asked;
  }
};

}  // namespace quorvel::testing
