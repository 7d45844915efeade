/*
 * Checks candle storage against a real database: plain upserts, the fallback between providers and
 * the merge into the unified series. The helpers turn a day number and a close into a bar and
 * back, so a test can state a whole series as a few small numbers. Results are read back through
 * load_candles rather than taken from the call's answer alone, because a merge has to answer
 * exactly what the table holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "storage/tests/temp_store.hpp"

using namespace quorvel;

namespace {

using CandleStore = quorvel::testing::TempStore;

Candle bar(std::int64_t day, double close) {
  return Candle{day * 86400, day * 86'400'000, close, close + 1, close - 1, close, 10, 20};
}
// Dates are consecutive: bars(1, {10, 11, 12}) gives days 1, 2 and 3.
CandleList bars(std::int64_t first_day, std::vector<double> closes) {
  CandleList out;
  for (double c : closes) out.push_back(bar(first_day++, c));
  return out;
}
std::vector<std::int64_t> days(const CandleList& l) {
  std::vector<std::int64_t> out;
  for (const auto& c : l) out.push_back(c.date_ms / 86'400'000);
  return out;
}

TEST_F(CandleStore, SeriesAreKeptPerProviderAndAdjustmentOnePerDate) {
  ASSERT_TRUE(store_->upsert_candles("600519.SH", "forward", "tickflow", bars(1, {10, 11, 12})));
  // Given out of order, and day 2 is already stored. Day 2 takes the new close 50, day 0 sorts to
  // the front, and days 1 and 3 stay because an upsert touches just the dates it is given.
  ASSERT_TRUE(store_->upsert_candles("600519.SH", "forward", "tickflow", {bar(2, 50), bar(0, 9)}));
  const auto got = *store_->load_candles("600519.SH", "forward", "tickflow");
  EXPECT_EQ(got, (CandleList{bar(0, 9), bar(1, 10), bar(2, 50), bar(3, 12)}));
  EXPECT_EQ(query("SELECT DISTINCT adjust FROM candles_cache"), std::vector<std::string>{"tickflow:forward"});
  EXPECT_TRUE(store_->load_candles("600519.SH", "none", "tickflow")->empty());
  EXPECT_TRUE(store_->load_candles("600519.sh", "forward", "tickflow")->empty());

  // A value SQLite cannot store fails the whole call and stores nothing of it.
  auto broken = bars(10, {1, 2, 3});
  // SQLite binds NaN as NULL, which the NOT NULL column refuses. The bad bar is the last one, so
  // the two good bars before it must be rolled back for the count to stay at 4.
  broken[2].volume = std::numeric_limits<double>::quiet_NaN();
  auto r = store_->upsert_candles("600519.SH", "forward", "tickflow", broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "NOT NULL constraint failed: candles_cache.volume");
  EXPECT_EQ(store_->load_candles("600519.SH", "forward", "tickflow")->size(), 4u);
}

TEST_F(CandleStore, AnyProviderTakesTheFirstNonEmptySeriesInFallbackOrder) {
  EXPECT_TRUE(store_->load_cached_candles_any_provider("A", "forward")->empty());
  ASSERT_TRUE(store_->upsert_candles("A", "forward", "fuyao", bars(1, {1})));
  ASSERT_TRUE(store_->upsert_candles("A", "forward", "tencent", bars(1, {2, 3})));
  // This unified series has another adjustment, so it must not answer for "forward". Tencent then
  // wins over fuyao by rank, although fuyao was written first.
  ASSERT_TRUE(store_->upsert_candles("A", "backward", "unified", bars(1, {4})));
  EXPECT_EQ(*store_->load_cached_candles_any_provider("A", "forward"), bars(1, {2, 3}));
  // The merge of an empty list answers the same.
  EXPECT_EQ(*store_->merge_unified_candles("A", "forward", {}, true), bars(1, {2, 3}));
}

TEST_F(CandleStore, MergeKeepsOrReplacesTheUnifiedSeriesByItsNewestCommonCloses) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    CandleList stored, fresh;
    bool allow_replace;
    // The day numbers tell the two outcomes apart: a merge keeps stored-only days, a replace drops
    // them. With 100 stored, a fresh 100.5 differs by 0.5 / 100 = 0.005 and merges to days 1 and
    // 2, while 100.51 differs by 0.0051 and leaves day 2 alone. A fresh close skipped by the
    // comparison is still stored, as day 5 with its infinite close shows.
    std::vector<std::int64_t> stored_days_after;
  } cases[] = {
      {"nothing stored: the fresh bars are stored", {}, bars(5, {1, 2}), true, {5, 6}},
      {"the newest five common dates agree, older ones do not",
       bars(1, {50, 50, 10, 10, 10, 10, 10}),
       bars(3, {10, 10, 10, 10, 10, 11}),
       true,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"a difference of exactly 0.005 agrees", bars(1, {100, 100}), bars(2, {100.5}), true, {1, 2}},
      {"a newest close just beyond 0.005 disagrees", bars(1, {100, 100}), bars(2, {100.51}), true, {2}},
      {"zero, negative and infinite fresh closes are skipped",
       bars(1, {100, 100, 100, 100}),
       bars(2, {100, 0, -1, inf}),
       true,
       {1, 2, 3, 4, 5}},
      {"stored closes that are not positive take no part", bars(1, {0, -5}), bars(2, {7}), true, {1, 2}},
      {"a mismatch without replacing keeps the stored dates", bars(1, {10, 10, 10}), bars(2, {20}), false, {1, 2, 3}},
      {"a mismatch with replacing keeps exactly the fresh dates", bars(1, {10, 10, 10}), bars(2, {20}), true, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM candles_cache");
    ASSERT_TRUE(store_->upsert_candles("A", "forward", "unified", c.stored));
    auto merged = store_->merge_unified_candles("A", "forward", c.fresh, c.allow_replace);
    ASSERT_TRUE(merged) << merged.error();
    const auto stored = *store_->load_candles("A", "forward", "unified");
    EXPECT_EQ(days(stored), c.stored_days_after);
    // Whichever path ran, the answer is the series as stored.
    EXPECT_EQ(*merged, stored);
  }
}

TEST_F(CandleStore, ReplacingWithRepeatedDatesAnswersWhatIsStored) {
  ASSERT_TRUE(store_->upsert_candles("A", "forward", "unified", bars(1, {10, 10})));
  // Unsorted, with day 2 given twice: the later one is what the table keeps.
  const CandleList fresh = {bar(3, 30), bar(2, 20), bar(2, 21), bar(1, 40)};
  // The common closes differ (40 against 10 on day 1), so this takes the replace path. Four bars
  // go in and three come out, so answering the input list would be wrong.
  auto merged = store_->merge_unified_candles("A", "forward", fresh, true);
  ASSERT_TRUE(merged);
  const auto stored = *store_->load_candles("A", "forward", "unified");
  EXPECT_EQ(stored, (CandleList{bar(1, 40), bar(2, 21), bar(3, 30)}));
  EXPECT_EQ(*merged, stored);

  // A failed replace leaves the previous unified series in place.
  CandleList bad = bars(1, {99, 99});
  // The first bar is valid and the second fails, so the replace stops after its work has begun.
  // The old rows survive only if removing them and inserting the new ones share one transaction.
  bad[1].open = std::numeric_limits<double>::quiet_NaN();
  auto r = store_->merge_unified_candles("A", "forward", bad, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "NOT NULL constraint failed: candles_cache.open");
  EXPECT_EQ(*store_->load_candles("A", "forward", "unified"), stored);
}

}  // namespace
