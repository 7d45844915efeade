/*
 * Checks how the candle cache empties itself and how the snapshot cache filters and ages quotes.
 * Time for the snapshot test is a global read through a plain function, because the cache takes
 * its clock as a function pointer, which cannot carry captures. Its steps build on each other,
 * since each clock change adds to the earlier ones.
 */
#include "state/candle_series_cache.hpp"
#include "state/snapshot_cache.hpp"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {
std::chrono::steady_clock::time_point g_now{std::chrono::hours(5)};
std::chrono::steady_clock::time_point fake_now() { return g_now; }
}  // namespace

TEST(CandleSeriesCache, FullMapIsEmptiedBeforeAnInsert) {
  CandleSeriesCache cache;
  std::vector<SharedCandles> held;
  for (int i = 0; i < 64; ++i) held.push_back(cache.insert({std::to_string(i), "1d", "forward"}, CandleList(1)));
  EXPECT_EQ(cache.size(), 64u);
  // Even replacing an existing key of a full map empties it first.
  cache.insert({"3", "1d", "forward"}, CandleList(2));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.get({"3", "1d", "forward"})->size(), 2u);
  EXPECT_EQ(held[10]->size(), 1u);  // earlier handles stay readable
  // Keys compare exactly.
  cache.insert({"600519.sh", "1d", "forward"}, {});
  EXPECT_FALSE(cache.get({"600519.SH", "1d", "forward"}));
  EXPECT_TRUE(cache.get({"600519.sh", "1d", "forward"}));
}

TEST(SnapshotCache, StoresOnlyWantedCodesAndHonoursMaxAge) {
  SnapshotCache cache(fake_now);
  QuoteSnapshot a{.thscode = "A", .last_price = 1};
  QuoteSnapshot b{.thscode = "B", .last_price = 2};
  cache.insert({a, b}, {});
  // An empty wanted set stores nothing, not everything.
  EXPECT_FALSE(cache.get("A", 300s));
  cache.insert({a, b}, {"A"});
  EXPECT_TRUE(cache.get("A", 300s));
  EXPECT_FALSE(cache.get("B", 300s));
  g_now += 299s;
  EXPECT_TRUE(cache.get("A", 300s));
  EXPECT_FALSE(cache.get("A", 30s));
  g_now += 1s;
  EXPECT_TRUE(cache.get("A", 300s));  // exactly the maximum is fresh
  g_now += 1ms;
  EXPECT_FALSE(cache.get("A", 300s));
  g_now -= 1h;  // clock went backwards: age 0
  // Now is 3299.999 s before the store instant, yet even the 30 s limit accepts the quote.
  EXPECT_TRUE(cache.get("A", 30s));
}
