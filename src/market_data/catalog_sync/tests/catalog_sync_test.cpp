// The start-up catalogue synchronisation against a fake TickFlow server and a real store.
#include <chrono>
#include <mutex>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "market_data/catalog_sync/catalog_sync.hpp"
#include "providers/tickflow/tests/tickflow_test_support.hpp"
#include "providers/tickflow/tests/wire_samples.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;
using namespace std::chrono_literals;

namespace {

// A fixed clock reading well away from the zero instant, so a load time taken from the injected
// clock cannot be mistaken for a default one.
const MonotonicInstant kLoadedAt = MonotonicInstant{} + 777h;

// Runs the task on a loop of its own until no work is left. An exception is carried out through
// the completion handler and rethrown here, so it fails the test that started the task.
void run_to_end(boost::asio::awaitable<void> task) {
  boost::asio::io_context io;
  std::exception_ptr failure;
  boost::asio::co_spawn(io, std::move(task), [&failure](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
}

// Gives each test its own store, fake server and client pointed at that server. Tests first set up
// rows and replies, then call run(), then compare requests, log lines, recorded pauses and the
// lists kept in the client.
class CatalogSync : public TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    client = tickflow_client_for(server.base_url(), waits, [] { return kLoadedAt; });
  }

  void serve(const std::string& group, FakeReply reply) {
    server.on_get("/v1/exchanges/" + group + "/instruments", std::move(reply));
  }
  // Runs one synchronisation with the clock frozen at now_ms, so the age of a group depends only
  // on the number a test passes and not on how long the test takes.
  void run(std::int64_t now_ms) {
    CatalogSyncSettings s;
    s.now_ms = [now_ms] { return now_ms; };
    s.log = [this](const std::string& line) {
      std::lock_guard lock(mu);
      log.push_back(line);
    };
    run_to_end(sync_instrument_catalog(*client, *store_, s));
  }
  std::vector<std::string> requested() const {
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    return paths;
  }
  // Renders each list kept in the client as "group:rows", for example "HK:4". Expected values are
  // in alphabetical order of the groups, not in the order of download.
  std::vector<std::string> in_memory() const {
    return client->catalog.read([](const TickFlowCatalog& c) {
      std::vector<std::string> groups;
      for (const auto& [g, list] : c.instruments) groups.push_back(g + ":" + std::to_string(list.size()));
      return groups;
    });
  }
  // Only for a group that already has rows: value() throws when the store knows no update time.
  std::int64_t stored_at(const char* group) { return store_->catalog_last_updated(group)->value(); }

  FakeServer server;
  RecordedWaits waits;
  std::unique_ptr<TickFlowClient> client;
  std::mutex mu;
  std::vector<std::string> log;
};

}  // namespace

TEST(CatalogSyncRules, StalenessAtExactlyOneDay) {
  const std::int64_t t = 1'700'000'000'000;
  using R = Result<std::optional<std::int64_t>>;
  // One day is 86'400'000 ms and the limit itself still counts as fresh; staleness begins one
  // millisecond later.
  EXPECT_FALSE(catalog_group_stale(R(std::optional<std::int64_t>(t)), t + 86'399'999));
  EXPECT_FALSE(catalog_group_stale(R(std::optional<std::int64_t>(t)), t + 86'400'000));
  EXPECT_TRUE(catalog_group_stale(R(std::optional<std::int64_t>(t)), t + 86'400'001));
  EXPECT_FALSE(catalog_group_stale(R(std::optional<std::int64_t>(t + 5)), t));             // written "later": fresh
  EXPECT_TRUE(catalog_group_stale(R(std::optional<std::int64_t>()), t));                   // no rows
  EXPECT_TRUE(catalog_group_stale(R(err("disk I/O error")), t));                           // a failed lookup
  // The true difference does not fit in 64 bits, so the age has to be clamped. A wrapped
  // subtraction would give -1 here and call the oldest possible group fresh.
  EXPECT_TRUE(catalog_group_stale(R(std::optional<std::int64_t>(INT64_MIN)), INT64_MAX));  // saturates
  EXPECT_FALSE(catalog_group_stale(R(std::optional<std::int64_t>(INT64_MAX)), INT64_MIN));
}

TEST_F(CatalogSync, FreshGroupsAreNotDownloaded) {
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    ASSERT_TRUE(store_->upsert_instruments(g, {TickerInfo{std::string("X.") + g}}));
  // The five writes may fall on different milliseconds. The first run is measured from the oldest,
  // so no group is past a day; the second is measured from the newest, so every group is.
  std::int64_t newest = 0, oldest = INT64_MAX;
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"}) {
    newest = std::max(newest, stored_at(g));
    oldest = std::min(oldest, stored_at(g));
  }
  run(oldest + 86'400'000);  // the oldest group exactly one day old: still fresh
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(in_memory().empty());

  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    serve(g, FakeReply::json(tickflow_fixture("instruments_SH.json")));
  // The same store and client are used again, so the five requests counted below all belong to
  // this second run.
  run(newest + 86'400'001);  // every group a millisecond past a day
  EXPECT_EQ(server.request_count(), 5u);
}

TEST_F(CatalogSync, StaleGroupsAreStoredAndKeptInMemory) {
  ASSERT_TRUE(store_->upsert_instruments("SH", {TickerInfo{"600519.SH"}}));
  // Exactly one day after the SH write, which is still fresh, so SH must be neither requested nor
  // loaded into memory.
  const std::int64_t now = stored_at("SH") + 86'400'000;  // SH fresh, the rest without rows
  serve("SZ", FakeReply::status_only(503));               // both attempts
  serve("BJ", FakeReply::json(tickflow_fixture("instruments_empty.json")));
  serve("HK", FakeReply::json(tickflow_fixture("instruments_HK.json")));
  // A list of 5000 rows, to show that a large group is stored and kept whole.
  serve("US", FakeReply::text(instrument_list_body("US", 5000), "application/json; charset=utf-8"));
  run(now);

  EXPECT_EQ(log, (std::vector<std::string>{
                     "tickflow background catalog sync SZ failed: 拉取 SZ 标的列表 HTTP 503",
                     "tickflow background catalog sync BJ failed: BJ 标的列表返回为空",
                 }));
  EXPECT_EQ(waits.list().size(), 2u);  // one retry pause each for SZ and BJ
  EXPECT_EQ(in_memory(), (std::vector<std::string>{"HK:4", "US:5000"}));
  EXPECT_EQ(client->catalog.read([](const TickFlowCatalog& c) { return c.loaded_at.at("US"); }), kLoadedAt);
  // The SH row written at the start, four from HK and 5000 from US; the failed SZ and the empty BJ
  // add nothing.
  EXPECT_EQ(*store_->count_instruments(), 1 + 4 + 5000);

  // Stored with the mended US conversion.
  const auto us = store_->search_instruments("T00001", 1);
  ASSERT_TRUE(us && us->size() == 1);
  EXPECT_EQ(us->front(), (TickerInfo{"T00001.US", "T00001", "示例证券1号", "US", "us-stock", "USD"}));
  const auto tencent = store_->search_instruments("00700", 1);
  EXPECT_EQ(tencent->front(), (TickerInfo{"00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"}));
}

TEST_F(CatalogSync, AllDownloadsFailingDefersOnceAndStoresNothing) {
  std::string closed;
  {
    // The server lives only inside this block. Its address is kept after it has gone, so the
    // client later meets a port where nobody listens.
    FakeServer gone;
    closed = gone.base_url();
  }
  client = tickflow_client_for(closed, waits, [] { return kLoadedAt; });
  const auto started = std::chrono::steady_clock::now();
  run(1'700'000'000'000);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // one retry each, no loop
  std::vector<std::string> expected;
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    expected.push_back(std::string("tickflow background catalog sync ") + g + " failed: 拉取 " + g +
                       " 标的列表失败: 无法连接服务器");
  // The deferral is logged once, after the groups, and repeats the error of the last one tried,
  // US.
  expected.push_back("startup catalog sync deferred: 拉取 US 标的列表失败: 无法连接服务器");
  EXPECT_EQ(log, expected);
  // One 350 ms pause for each of the five groups, so each download was retried once and not more.
  EXPECT_EQ(waits.list(), std::vector<std::chrono::milliseconds>(5, 350ms));
  EXPECT_EQ(*store_->count_instruments(), 0);
  EXPECT_TRUE(in_memory().empty());
}

TEST_F(CatalogSync, StoreFailuresAreQuietAndTheListsStillServeSearch) {
  // Every catalogue statement now fails: lookups count as stale, writes are dropped.
  exec("ALTER TABLE instruments_catalog RENAME TO moved_away");
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    serve(g, FakeReply::json(tickflow_fixture("instruments_SH.json")));
  run(1'700'000'000'000);
  EXPECT_EQ(server.request_count(), 5u);
  EXPECT_TRUE(log.empty());
  // All groups were served the same five-row fixture, and the lists stay usable in memory although
  // none of them could be written.
  EXPECT_EQ(in_memory(), (std::vector<std::string>{"BJ:5", "HK:5", "SH:5", "SZ:5", "US:5"}));
}

TEST_F(CatalogSync, WaitsForALoaderHoldingTheLoadLock) {
  serve("SH", FakeReply::json(tickflow_fixture("instruments_SH.json")));
  for (const char* g : {"SZ", "BJ", "HK", "US"})
    ASSERT_TRUE(store_->upsert_instruments(g, {TickerInfo{std::string("X.") + g}}));
  // The other four groups were written at or just before this moment and are fresh, while SH has
  // no rows, so exactly one download is due.
  const std::int64_t now = stored_at("US");
  boost::asio::io_context io;
  // A value the holder has to overwrite: if it never ran, the comparison with 0 below would fail
  // instead of passing by accident.
  std::size_t seen_while_held = 99;
  auto holder = [&]() -> boost::asio::awaitable<void> {
    // The holder is spawned first and so takes the lock first. The guard lives until the coroutine
    // ends, so the count is read while the synchronisation is still shut out.
    auto guard = co_await client->catalog_load_lock.lock();
    co_await steady_wait(200ms);
    seen_while_held = server.request_count();
  };
  CatalogSyncSettings s{[now] { return now; }, [this](const std::string& l) { log.push_back(l); }};
  boost::asio::co_spawn(io, holder(), boost::asio::detached);
  boost::asio::co_spawn(io, sync_instrument_catalog(*client, *store_, s), boost::asio::detached);
  io.run();
  EXPECT_EQ(seen_while_held, 0u);
  EXPECT_EQ(requested(), std::vector<std::string>{"/v1/exchanges/SH/instruments"});
  EXPECT_EQ(in_memory(), std::vector<std::string>{"SH:5"});
}

// The task as start-up runs it, against the closed port every test of the binary uses:
// one line per group and the deferral, then it ends, without spinning.
TEST_F(CatalogSync, TheStartUpTaskDefersQuietlyWhenNothingAnswers) {
  std::string closed;
  {
    FakeServer gone;
    closed = gone.base_url();
  }
  TestApp t(store_);
  t.state.tickflow_client = tickflow_client_for(closed, RecordedWaits{}, &std::chrono::steady_clock::now);
  t.state.tickflow_client->wait = timer_wait();  // the real 350 ms pause
  // Processor time of the whole process, user and system together. Elapsed time alone could not
  // tell a task that sleeps from one that spins.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  ::testing::internal::CaptureStderr();
  auto done = boost::asio::co_spawn(t.runtime.executor(), catalog_sync_task(t.app), boost::asio::use_future);
  // Five pauses of 350 ms come to 1.75 s, well inside this limit; a task that never ended would
  // fail here instead of hanging the test.
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  // Rethrows an exception that ended the task.
  done.get();
  const std::string err = ::testing::internal::GetCapturedStderr();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  const auto cpu_ms = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
  };
  // A task that spun through its 1750 ms of pauses would use more than this limit, while one that
  // really sleeps stays far below it.
  EXPECT_LT(cpu_ms(after) - cpu_ms(before), 1500);
  std::string expected;
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"})
    expected +=
        std::string("tickflow background catalog sync ") + g + " failed: 拉取 " + g + " 标的列表失败: 无法连接服务器\n";
  expected += "startup catalog sync deferred: 拉取 US 标的列表失败: 无法连接服务器\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(*store_->count_instruments(), 0);
}
