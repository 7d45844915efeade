/*
 * Runs the history loader against a temporary store and a fresh application state. Stored daily
 * bars come back as they are or aggregated and are then cached; with no usable bars the answer is
 * demo bars, or an empty uncached list while an API key is set. Order matters inside a test,
 * because a cached series answers later loads of the same key.
 */
#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "market/candle_aggregation.hpp"
#include "market/demo_market_data.hpp"
#include "market/series_origin.hpp"
#include "market/tests/china_instant.hpp"
#include "market_data/load_cached_history.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"
#include "storage/tests/temp_store.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

namespace {

// Ten weekday bars over two ISO weeks (3 to 14 June 2024).
CandleList two_weeks(double base) {
  CandleList out;
  for (unsigned d : {3u, 4u, 5u, 6u, 7u, 10u, 11u, 12u, 13u, 14u}) {
    const std::int64_t ms = china_ms(2024, 6, d);
    // Prices are base + day, so a value tells which series and day it came from: base 200 opens at
    // 203 on 3 June.
    out.push_back({ms / 1000, ms, base + d, base + d + 1, base + d - 1, base + d, 100, 1000});
  }
  return out;
}

class LoadCachedHistory : public quorvel::testing::TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    state = std::make_unique<AppState>(store_, ctx.get_executor());
  }
  void store(const std::string& code, const std::string& tag, const CandleList& bars) {
    ASSERT_TRUE(store_->upsert_candles(code, "forward", tag, bars));
  }
  SharedCandles load(const std::string& code, const std::string& tf) {
    auto r = load_cached_history(*state, code, tf, "forward");
    EXPECT_TRUE(r) << r.error();
    // A failed load is recorded as a test failure and then gives a null handle, since EXPECT does
    // not stop the test.
    return r ? *r : nullptr;
  }

  // Declared before state, so it is destroyed after it: the state holds an executor of this
  // context.
  boost::asio::io_context ctx;
  std::unique_ptr<AppState> state;
};

}  // namespace

TEST_F(LoadCachedHistory, StoredDailyBarsAggregatedAndCached) {
  store("600519.SH", "tickflow", two_weeks(100));
  store("600519.SH", "unified", two_weeks(200));
  const SharedCandles weekly = load("600519.SH", "1w");
  ASSERT_EQ(weekly->size(), 2u);
  // 203 is 200 + 3, Monday's open in the "unified" bars; the "tickflow" bars would give 103.
  EXPECT_EQ(weekly->front().open, 203);  // "unified" comes first
  EXPECT_EQ(weekly->back().date_ms, china_ms(2024, 6, 14));
  EXPECT_FALSE(is_demo_series(weekly));
  EXPECT_EQ(get_candle_series_cache(*state, "600519.SH", "1w", "forward"), weekly);
  EXPECT_EQ(load("600519.SH", "1w"), weekly);  // now from the cache

  const SharedCandles intraday = load("600519.SH", "5m");
  EXPECT_EQ(*intraday, two_weeks(200));  // daily bars, unchanged
}

TEST_F(LoadCachedHistory, TagsByMarketAndCodesExactlyAsPassed) {
  store("EURUSD.FX", "sina_global", two_weeks(1));
  EXPECT_EQ(*load("EURUSD.FX", "1d"), two_weeks(1));
  store("BTCUSDT.CRYPTO", "crypto", two_weeks(60000));
  EXPECT_EQ(*load("BTCUSDT.CRYPTO", "1d"), two_weeks(60000));

  // Bars of another tag are not the crypto series: demo bars, flagged, cached.
  store("ETHUSDT.CRYPTO", "unified", two_weeks(3000));
  // Demo bars depend on the clock, and the loader reads it somewhere between these two instants.
  // Accepting either result keeps the test steady when the day changes in between.
  const std::int64_t before = unix_now_ms();
  const SharedCandles demo = load("ETHUSDT.CRYPTO", "1d");
  const std::int64_t after = unix_now_ms();
  ASSERT_EQ(demo->size(), DEMO_BAR_COUNT);
  EXPECT_TRUE(*demo == demo_candles("ETHUSDT.CRYPTO", before) || *demo == demo_candles("ETHUSDT.CRYPTO", after));
  EXPECT_TRUE(is_demo_series(demo));
  EXPECT_EQ(cached_series_source(get_candle_series_cache(*state, "ETHUSDT.CRYPTO", "1d", "forward")), "demo");

  // The store is asked with the code as passed: the lower-case code has nothing stored.
  store("000001.SZ", "tencent", two_weeks(10));
  EXPECT_TRUE(is_demo_series(load("000001.sz", "1d")));
  EXPECT_FALSE(is_demo_series(load("000001.SZ", "1d")));
}

TEST_F(LoadCachedHistory, KeySetMeansEmptyAndUncached) {
  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", "  secret-key "));
  const SharedCandles empty = load("300750.SZ", "1d");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The empty answer must stay out of the cache: if it were kept, the load after the key is
  // blanked would return it instead of demo bars.
  EXPECT_FALSE(get_candle_series_cache(*state, "300750.SZ", "1d", "forward"));

  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", " \t"));  // blank: no key
  EXPECT_TRUE(is_demo_series(load("300750.SZ", "1d")));
  EXPECT_EQ(load("300750.SZ", "1w")->size(), aggregate_daily_candles(demo_candles("300750.SZ"), "1w").size());

  // A cached empty list is an answer like any other.
  insert_candle_series_cache(*state, "AAPL.US", "1d", "forward", CandleList{});
  // With no stored bars and a blank key this load would otherwise give demo bars, so an empty
  // result shows that the cache was asked first.
  EXPECT_TRUE(load("AAPL.US", "1d")->empty());
}
