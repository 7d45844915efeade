// The runtime's stop: tasks that had not finished are destroyed by it, while what they
// reference still exists, including callers waiting on a bounded task.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>

#include "state/runtime.hpp"
#include "async/bounded_wait.hpp"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

asio::awaitable<void> sleep_long() {
  asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<int> never_ends(std::shared_ptr<std::atomic<bool>> started) {
  started->store(true);
  co_await sleep_long();
  co_return 1;
}

void wait_until(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag.load(); ++i) std::this_thread::sleep_for(10ms);
}

}  // namespace

TEST(Runtime, StopDestroysATaskThatHadNotFinished) {
  Runtime runtime(2, 1);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> seen = held;
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto task = [](std::shared_ptr<int> held, std::shared_ptr<std::atomic<bool>> started) -> asio::awaitable<void> {
    started->store(true);
    co_await sleep_long();
    (void)held;
  };
  runtime.spawn(task(std::move(held), started));
  wait_until(*started);
  ASSERT_TRUE(started->load());
  EXPECT_FALSE(seen.expired());
  runtime.stop();
  EXPECT_TRUE(seen.expired());
}

TEST(Runtime, StopDestroysACallerStillWaitingOnABoundedTask) {
  Runtime runtime(2, 1);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> seen = held;
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto caller = [](std::shared_ptr<int> held, std::shared_ptr<std::atomic<bool>> started) -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    auto task = BoundedTask<int>::start(ex, never_ends(started));
    (void)co_await task.wait_for(1h);
    (void)held;
  };
  runtime.spawn(caller(std::move(held), started));
  wait_until(*started);
  ASSERT_TRUE(started->load());
  runtime.stop();
  EXPECT_TRUE(seen.expired());
}
