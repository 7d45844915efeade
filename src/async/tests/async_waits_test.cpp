// Waits between tasks: the bounded wait (also shared by several callers) and the task
// mutex. Each case runs on a private io_context and checks it then runs out of work, so a
// timer left armed after its wait ended shows.
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "async/async_mutex.hpp"
#include "async/bounded_wait.hpp"
#include "async/join_all.hpp"

using namespace quorvel;
using namespace std::chrono_literals;
namespace asio = boost::asio;

namespace {

// Far beyond the test's own run: a wait that is not woken shows as a context that never
// runs out of work.
constexpr auto kForever = 1h;
constexpr auto kRunAtMost = 20s;

// Runs the context until it has nothing left to do (true) or kRunAtMost passed.
bool runs_out_of_work(asio::io_context& ctx) {
  ctx.run_for(kRunAtMost);
  return ctx.stopped();
}

asio::awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

asio::awaitable<int> value_after_yields(int v, bool fail) {
  co_await yield();
  co_await yield();
  if (fail) throw std::runtime_error("boom");
  co_return v;
}

asio::awaitable<void> wait_once(BoundedTask<int> task, std::optional<std::optional<int>>& got) {
  got = co_await task.wait_for(kForever);
}

asio::awaitable<void> wait_copy(BoundedTask<int> task, std::chrono::milliseconds limit,
                                std::optional<std::optional<int>>& got, asio::steady_timer* then_open) {
  got = co_await task.wait_copy_for(limit);
  if (then_open) then_open->cancel();
}

asio::awaitable<int> value_once_open(asio::steady_timer& gate, int& runs) {
  ++runs;
  co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return 7;
}

}  // namespace

// The work ends first, with a value or an exception: the caller has its answer at once and
// no timer stays armed for the rest of the limit; an exception is logged under the task's
// name and the caller gets none.
TEST(BoundedTask, WorkThatEndsFirstLeavesNoTimerArmed) {
  struct Case {
    const char* name;
    bool fail;
    std::optional<int> expected;
    const char* logged;
  };
  const Case cases[] = {{"a value", false, 5, ""}, {"an exception", true, std::nullopt, "test work failed: boom\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    auto task = BoundedTask<int>::start(ctx.get_executor(), value_after_yields(5, c.fail), "test work");
    std::optional<std::optional<int>> got;
    asio::co_spawn(ctx, wait_once(task, got), asio::detached);
    ::testing::internal::CaptureStderr();
    const bool idle = runs_out_of_work(ctx);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(idle) << "a timer stayed armed after the work ended";
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
    EXPECT_EQ(log, c.logged);
  }
}

// Copies share one task: a caller whose limit passes gets none while the work goes on,
// one still waiting gets the value when it ends, and so does one that comes after.
TEST(BoundedTask, CallersOfOneSharedTaskEachGetTheValue) {
  asio::io_context ctx;
  asio::steady_timer gate(ctx, asio::steady_timer::time_point::max());
  int runs = 0;
  auto task = BoundedTask<int>::start(ctx.get_executor(), value_once_open(gate, runs));
  std::optional<std::optional<int>> early, patient, later;
  asio::co_spawn(ctx, wait_copy(task, 1ms, early, &gate), asio::detached);
  asio::co_spawn(ctx, wait_copy(task, 1h, patient, nullptr), asio::detached);
  ASSERT_TRUE(runs_out_of_work(ctx));
  ctx.restart();
  asio::co_spawn(ctx, wait_copy(task, 1h, later, nullptr), asio::detached);
  ASSERT_TRUE(runs_out_of_work(ctx));
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(early && patient && later);
  EXPECT_EQ(*early, std::nullopt);
  EXPECT_EQ(*patient, 7);
  EXPECT_EQ(*later, 7);
}

namespace {

asio::awaitable<void> take_in_turn(AsyncMutex& mu, int id, std::vector<int>& order) {
  auto guard = co_await mu.lock();
  order.push_back(id);
  co_await yield();  // held across a wait
}

}  // namespace

// Tasks that find the mutex taken get it in arrival order, each once the one before let
// it go; try_lock fails while it is held; nothing is left waiting afterwards.
TEST(AsyncMutex, WaitersTakeItInArrivalOrder) {
  asio::io_context ctx;
  AsyncMutex mu;
  std::vector<int> order;
  auto held = mu.try_lock();
  ASSERT_TRUE(held.owns());
  for (int id = 1; id <= 3; ++id) asio::co_spawn(ctx, take_in_turn(mu, id, order), asio::detached);
  ctx.poll();
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(mu.try_lock().owns());
  held.release();
  ASSERT_TRUE(runs_out_of_work(ctx)) << "a waiter was left parked";
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(mu.try_lock().owns());
}

asio::awaitable<int> value_now(int v, bool fail) {
  if (fail) throw std::runtime_error("boom");
  co_return v;
}

// Children that end at once, on the pool's other threads, while the join may still be
// starting the last of them; one in each round but every fourth ends by an exception.
// Every result comes back in the order given. (The sanitizer build catches a join that
// walks state a finished child already freed; Asio's ranged parallel group did.)
TEST(JoinAll, ChildrenEndingOnOtherThreadsComeBackInOrder) {
  asio::thread_pool pool(8);
  for (int round = 0; round < 20'000; ++round) {
    std::promise<std::vector<std::optional<int>>> done;
    asio::co_spawn(
        pool,
        [&done, round]() -> asio::awaitable<void> {
          std::vector<asio::awaitable<int>> tasks;
          for (int i = 0; i < 3; ++i) tasks.push_back(value_now(i, i == round % 4));
          done.set_value(co_await join_all(std::move(tasks)));
        },
        asio::detached);
    const auto got = done.get_future().get();
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      if (i == round % 4) {
        ASSERT_FALSE(got[i].has_value()) << round << " " << i;
      } else {
        ASSERT_TRUE(got[i].has_value()) << round << " " << i;
        ASSERT_EQ(*got[i], i);
      }
    }
  }
  pool.join();
}

// Both results in order; an exception of either comes back once both ended.
TEST(JoinAll, BothGiveTheirValuesOrTheFirstException) {
  asio::thread_pool pool(2);
  struct Case {
    bool first_fails, second_fails;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    std::promise<std::string> done;
    asio::co_spawn(
        pool,
        [&done, c]() -> asio::awaitable<void> {
          try {
            auto [a, b] =
                co_await join_both(value_after_yields(1, c.first_fails), value_after_yields(2, c.second_fails));
            done.set_value(std::to_string(a) + "," + std::to_string(b));
          } catch (const std::exception& e) {
            done.set_value(e.what());
          }
        },
        asio::detached);
    const std::string want = c.first_fails || c.second_fails ? "boom" : "1,2";
    EXPECT_EQ(done.get_future().get(), want) << c.first_fails << c.second_fails;
  }
  pool.join();
}
