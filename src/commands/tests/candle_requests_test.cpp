// get_candles' shared fetch: one route per series however many identical requests wait,
// every follower released with the leader's result or error, forced requests alone.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "commands/candle_requests.hpp"
#include "market/china_time.hpp"
#include "market/series_origin.hpp"
#include "market_data/router/tests/market_fakes.hpp"
#include "market_data/state_caches.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

namespace asio = boost::asio;

// A router that counts its calls and answers after a pause: bars, an error or a throw.
struct FakeRouter {
  enum class Ending { Answer, Fail, Throw };
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> forced = std::make_shared<std::atomic<int>>(0);
  std::chrono::milliseconds pause{200};
  Ending ending = Ending::Answer;

  CandleRouteFn fn() const {
    return [*this](App&, std::string thscode, std::string timeframe, std::string adjust, bool force, bool,
                   std::optional<std::string>) -> asio::awaitable<CandlesResult> {
      const int n = ++*calls;
      if (force) ++*forced;
      asio::steady_timer timer(co_await asio::this_coro::executor, pause);
      co_await timer.async_wait(asio::use_awaitable);
      if (ending == Ending::Throw) throw std::runtime_error("boom");
      if (ending == Ending::Fail) co_return Error{"store failed"};
      CandlesResponse r{thscode, timeframe, adjust, "tickflow", false, std::nullopt, daily_bars(86'400'000 * n, 3)};
      co_return r;
    };
  }
};

class SharedFetch : public ::testing::Test {
protected:
  // `n` identical requests started together; their answers in start order.
  using Answer = Result<CandlesAnswer>;
  std::vector<Answer> concurrent(int n, const CandleRouteFn& route, bool force = false) {
    std::vector<std::future<Answer>> futures;
    for (int i = 0; i < n; ++i) futures.push_back(start(route, force));
    std::vector<Answer> out;
    for (auto& f : futures) out.push_back(f.get());
    return out;
  }
  std::future<Answer> start(const CandleRouteFn& route, bool force = false) {
    auto p = std::make_shared<std::promise<Answer>>();
    auto f = p->get_future();
    auto body = [](App& app, CandleRouteFn route, bool force,
                   std::shared_ptr<std::promise<Answer>> p) -> asio::awaitable<void> {
      p->set_value(co_await request_candles(app, "600519.SH", "1d", "forward", force, route));
    };
    asio::co_spawn(t.runtime.executor(), body(t.app, route, force, p), asio::detached);
    return f;
  }
  // How many hold the pending fetch of the series (read under the map's own lock): one
  // more once a follower has joined.
  long entry_holders() {
    auto p = std::make_shared<std::promise<long>>();
    auto f = p->get_future();
    auto body = [](InFlightCandleFetches& inflight, std::shared_ptr<std::promise<long>> p) -> asio::awaitable<void> {
      auto guard = co_await inflight.mu.lock();
      const auto it = inflight.map.find({"600519.SH", "1d", "forward"});
      p->set_value(it == inflight.map.end() ? 0 : it->second.use_count());
    };
    asio::co_spawn(t.runtime.executor(), body(t.state.inflight_candle_fetches, p), asio::detached);
    return f.get();
  }
  TestApp t;
};

TEST_F(SharedFetch, FiftyIdenticalRequestsShareOneRoute) {
  FakeRouter router;
  const auto answers = concurrent(50, router.fn());
  EXPECT_EQ(*router.calls, 1);
  for (const auto& a : answers) {
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->response, answers.front()->response);
  }
  EXPECT_TRUE(t.state.inflight_candle_fetches.map.empty());
}

TEST_F(SharedFetch, AFailingLeaderGivesEveryFollowerTheSameError) {
  for (auto ending : {FakeRouter::Ending::Fail, FakeRouter::Ending::Throw}) {
    FakeRouter router;
    router.ending = ending;
    const auto answers = concurrent(10, router.fn());
    EXPECT_EQ(*router.calls, 1);
    for (const auto& a : answers) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error(), ending == FakeRouter::Ending::Fail ? "store failed" : "get_candles failed: boom");
    }
    // The entry went with its leader: the next request routes again.
    const auto next = concurrent(1, router.fn());
    EXPECT_EQ(*router.calls, 2);
  }
}

// A forced request never waits for a pending fetch; the earlier leader's followers still
// get the earlier leader's result.
TEST_F(SharedFetch, AForcedRequestRoutesAlone) {
  FakeRouter router;
  const auto route = router.fn();
  auto leader = start(route);
  while (*router.calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // it leads
  const long holders = entry_holders();
  auto follower = start(route);
  while (entry_holders() == holders) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // it follows
  auto forced = start(route, true);
  const auto a = leader.get(), b = follower.get(), c = forced.get();
  EXPECT_EQ(*router.calls, 2);
  EXPECT_EQ(*router.forced, 1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->response, b->response);
  EXPECT_NE(a->candles(), c->candles());  // answered by its own route
}

// An entry whose leader went away without a result (a cancelled task) holds nobody
// back: its waiting followers route alone, and a new request leads.
TEST_F(SharedFetch, AnAbandonedFetchLetsFollowersRouteAlone) {
  auto abandoned = std::make_shared<PendingCandleFetch>();
  t.state.inflight_candle_fetches.map[{"600519.SH", "1d", "forward"}] = abandoned;
  auto waiting = std::make_shared<std::promise<std::optional<CandlesResult>>>();
  auto receive = [](std::shared_ptr<PendingCandleFetch> f,
                    std::shared_ptr<std::promise<std::optional<CandlesResult>>> p) -> asio::awaitable<void> {
    p->set_value(co_await f->receive());
  };
  asio::co_spawn(t.runtime.executor(), receive(abandoned, waiting), asio::detached);
  { PendingCandleFetchSender gone(abandoned); }  // the leader's task ends without sending
  EXPECT_FALSE(waiting->get_future().get().has_value());

  FakeRouter router;
  const auto answers = concurrent(3, router.fn());
  EXPECT_EQ(*router.calls, 1);
  EXPECT_TRUE(answers.front());
}

TEST_F(SharedFetch, AnInMemorySeriesIsAnsweredWithItsOwnOrigin) {
  insert_candle_series_cache(t.state, "600519.SH", "1d", "forward", share_demo_candles(daily_bars(86'400'000, 5)));
  FakeRouter router;
  const auto demo = concurrent(1, router.fn()).front();
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->response.source, "demo");  // a cached demo series never claims to be stored data
  EXPECT_EQ(*router.calls, 0);
  insert_candle_series_cache(t.state, "600519.SH", "1d", "forward", daily_bars(86'400'000, 5));
  EXPECT_EQ(concurrent(1, router.fn()).front()->response.source, "cache");
  // An empty cached list is a miss.
  insert_candle_series_cache(t.state, "600519.SH", "1d", "forward", CandleList{});
  EXPECT_EQ(concurrent(1, router.fn()).front()->response.source, "tickflow");
}

// The quote merged into an in-memory series is looked up under the canonical code, so a
// chart sent as " 600519.sh" gets the live quote stored as "600519.SH".
TEST_F(SharedFetch, TheLiveMergeFindsTheQuoteOfTheCanonicalCode) {
  const std::int64_t today = china_day_start_ms(unix_now_ms());
  insert_candle_series_cache(t.state, " 600519.sh", "1d", "forward", daily_bars(today, 5));
  QuoteSnapshot q;
  q.thscode = "600519.SH";
  q.last_price = 99.5;
  q.timestamp = unix_now_ms();
  insert_snapshot_cache(t.state, {q}, {"600519.SH"});
  const auto answer = in_memory_candles(t.app, " 600519.sh", "1d", "forward");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->response.live_merged);
  EXPECT_DOUBLE_EQ(answer->candles().back().close, 99.5);
  // The merged copy replaced the cached series, which keeps its origin.
  EXPECT_EQ(get_candle_series_cache(t.state, " 600519.sh", "1d", "forward"), answer->shared);
  EXPECT_FALSE(in_memory_candles(t.app, " 600519.sh", "1d", "backward"));  // other key
}

}  // namespace
