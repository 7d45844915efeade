/*
 * Checks that answered writes survive the sudden death of the process and that threads can share
 * one store. A forked child writes numbered records and sends each number through a pipe once its
 * writes were answered; the parent kills it, reopens the database and looks for every number
 * received. Record contents are computed from the number, so the parent can rebuild what it
 * expects without further messages.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "storage/tests/temp_store.hpp"

using namespace quorvel;

namespace {

using CrashSafety = quorvel::testing::TempStore;

std::string n(std::int32_t i) { return std::to_string(i); }

// Built from i alone, so writer and checker get equal lists. The last two fields rise with k,
// which keeps the order of list_drawings, oldest first, equal to the order here.
std::vector<DrawingRecord> drawings_of(std::int32_t i) {
  std::vector<DrawingRecord> out;
  for (int k = 0; k < 3; ++k)
    out.push_back(DrawingRecord{"S" + n(i) + "-" + n(k), "S" + n(i), "default", "trend_line", JsonValue::array({k, i}),
                                JsonValue::object({{"w", k}}), false, true, k, k});
  return out;
}

// Writes records in a loop and reports each id once all its writes were answered.
[[noreturn]] void writer_child(const std::filesystem::path& db, int ack_fd) {
  auto opened = Storage::open(db);
  // _exit ends the child without running the exit handlers and test teardown it inherited from the
  // parent. The codes 2, 3 and 4 tell which step failed.
  if (!opened) _exit(2);
  auto& s = **opened;
  CandleList candles(50);
  for (std::int32_t i = 0;; ++i) {
    for (std::size_t k = 0; k < candles.size(); ++k)
      candles[k] = Candle{static_cast<std::int64_t>(k), static_cast<std::int64_t>(k) * 1000, 1, 2, 0.5, 1.5, 10, 20};
    // The && chain stops at the first failure, and the number is sent only after all three calls
    // succeeded. Sending it earlier would claim writes that may not be there.
    const bool ok = s.upsert_alert(AlertRecord{"a" + n(i), "S", "n", "price_above", 1.0 * i, "", true, {}, i}) &&
                    s.replace_drawings("S" + n(i), drawings_of(i)) &&
                    s.upsert_candles("S" + n(i), "forward", "tickflow", candles);
    if (!ok) _exit(3);
    if (::write(ack_fd, &i, sizeof i) != sizeof i) _exit(4);
  }
}

TEST_F(CrashSafety, AKilledWriterLosesNoAcknowledgedWriteAndLeavesASoundFile) {
  // An SQLite connection must not be carried across a fork, so the store is closed first and the
  // child opens its own.
  store_.reset();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::random_device rd;
  // A random count moves the kill to a different point of the writing on each run.
  const int kill_after = std::uniform_int_distribution<int>(20, 300)(rd);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    writer_child(db_path(), fds[1]);
  }
  ::close(fds[1]);
  // The parent has closed its own write end, so read reports the end of the pipe once the child is
  // dead. Otherwise the draining loop after the kill would block forever.
  std::set<std::int32_t> acked;
  std::int32_t id = 0;
  while (static_cast<int>(acked.size()) < kill_after && ::read(fds[0], &id, sizeof id) == sizeof id) acked.insert(id);
  ASSERT_EQ(static_cast<int>(acked.size()), kill_after) << "the writer stopped early";
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by any other cause would mean that the writer stopped by itself and no write was
  // interrupted.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  while (::read(fds[0], &id, sizeof id) == sizeof id) acked.insert(id);
  ::close(fds[0]);

  reopen();
  EXPECT_EQ(query("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const auto alerts = *store_->list_alerts();
  std::set<std::string> alert_ids;
  for (const auto& a : alerts) alert_ids.insert(a.id);
  for (const auto i : acked) {
    EXPECT_TRUE(alert_ids.count("a" + n(i))) << i;
    EXPECT_EQ(*store_->list_drawings("S" + n(i)), drawings_of(i)) << i;
    EXPECT_EQ(store_->load_candles("S" + n(i), "forward", "tickflow")->size(), 50u) << i;
  }
  // The write cut short is there whole or not at all.
  const auto cut = *acked.rbegin() + 1;
  // This is the id after the last one received: if 57 was the last, S58 may have been under way.
  // Its three drawings are replaced in one transaction, so a count of 1 or 2 would be a torn
  // write.
  const auto partial = store_->list_drawings("S" + n(cut))->size();
  EXPECT_TRUE(partial == 0 || partial == 3) << partial;
}

TEST_F(CrashSafety, ThreadsShareTheOneConnectionSafely) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // Ids are unique across threads ("2-17" is thread 2, round 17), so 4 threads of 100 rounds
        // must leave exactly 400 alerts.
        const auto id = n(t) + "-" + n(i);
        if (!store_->upsert_alert(AlertRecord{id, "S", "n", "price_above", 1, "", true, {}, i}) ||
            !store_->list_alerts() || !store_->set_app_kv("k" + n(t), id))
          ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(store_->list_alerts()->size(), 400u);
}

}  // namespace
