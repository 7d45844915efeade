// The runtime's stop: tasks that had not finished are destroyed by it, while what they
// reference still exists, including callers waiting on a bounded task or a task mutex,
// and chains of tasks that cross between the two pools many times.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>

#include "async/async_mutex.hpp"
#include "async/bounded_wait.hpp"
#include "state/runtime.hpp"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

using Held = std::shared_ptr<int>;
using Started = std::shared_ptr<std::atomic<bool>>;

asio::awaitable<void> sleep_long() {
  asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<int> never_ends(Started started) {
  started->store(true);
  co_await sleep_long();
  co_return 1;
}

void wait_until(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag.load(); ++i) std::this_thread::sleep_for(10ms);
}

// Spawns the task `make(held, started)` gives, waits until it has started, stops the
// runtime and tells whether the task's frames (which keep `held`) went with the stop.
template <class Make>
bool stop_destroys(Runtime& runtime, Make make) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> seen = held;
  auto started = std::make_shared<std::atomic<bool>>(false);
  runtime.spawn(make(std::move(held), started));
  wait_until(*started);
  EXPECT_TRUE(started->load()) << "the task never started";
  EXPECT_FALSE(seen.expired()) << "the task was gone before the stop";
  runtime.stop();  // joins the threads once the task is parked
  return seen.expired();
}

asio::awaitable<void> sleeping(Held held, Started started) {
  started->store(true);
  co_await sleep_long();
  (void)held;
}

asio::awaitable<void> waiting_on_a_bounded_task(Held held, Started started) {
  auto ex = co_await asio::this_coro::executor;
  auto task = BoundedTask<int>::start(ex, never_ends(started));
  (void)co_await task.wait_for(1h);
  (void)held;
}

asio::awaitable<void> queued_on(AsyncMutex& mu, Held held, Started started) {
  started->store(true);
  auto guard = co_await mu.lock();
  (void)held;
}

// Each level runs on the other pool than the one below it and waits on the next; the
// last sleeps. Destroying the sleeper unwinds the levels one pool crossing at a time.
asio::awaitable<void> crossing_chain(Runtime& runtime, int levels, Started started) {
  if (levels == 0) {
    started->store(true);
    co_await sleep_long();
    co_return;
  }
  auto here = co_await asio::this_coro::executor;
  const bool on_tasks = here == asio::any_io_executor(runtime.executor());
  auto next = crossing_chain(runtime, levels - 1, started);
  if (on_tasks) co_await asio::co_spawn(runtime.blocking_executor(), std::move(next), asio::use_awaitable);
  else co_await asio::co_spawn(runtime.executor(), std::move(next), asio::use_awaitable);
}

asio::awaitable<void> atop_a_crossing_chain(Runtime& runtime, Held held, Started started) {
  co_await crossing_chain(runtime, 9, std::move(started));
  (void)held;
}

}  // namespace

TEST(Runtime, StopDestroysATaskThatHadNotFinished) {
  Runtime runtime(2, 1);
  EXPECT_TRUE(stop_destroys(runtime, sleeping));
}

TEST(Runtime, StopDestroysACallerStillWaitingOnABoundedTask) {
  Runtime runtime(2, 1);
  EXPECT_TRUE(stop_destroys(runtime, waiting_on_a_bounded_task));
}

// The mutex is held outside every task, so no task that stop destroys releases it: its
// queued waiter goes with the stop all the same.
TEST(Runtime, StopDestroysACallerStillQueuedOnATaskMutex) {
  Runtime runtime(2, 1);
  AsyncMutex mu;
  auto taken = mu.try_lock();
  ASSERT_TRUE(taken.owns());
  EXPECT_TRUE(stop_destroys(runtime, [&mu](Held held, Started started) { return queued_on(mu, held, started); }));
}

TEST(Runtime, StopDestroysAChainCrossingThePoolsManyTimes) {
  Runtime runtime(2, 2);
  EXPECT_TRUE(stop_destroys(
      runtime, [&runtime](Held held, Started started) { return atop_a_crossing_chain(runtime, held, started); }));
}
