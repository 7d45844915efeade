/*
 * Exercises the step that folds live quotes into cached candle series. Each test fills a cache and
 * a routed answer, runs the merge, and compares both the reported updates and the lists left in
 * the cache. The cache hands out shared pointers, so comparing two of them proves that a list was
 * not replaced at all, which is stricter than equal contents. The last test calls the read and the
 * store separately to slip a competing write in between.
 */
#include <gtest/gtest.h>

#include "market/series_origin.hpp"
#include "market/tests/china_instant.hpp"
#include "monitor/live_bar_step.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

namespace {

// 2024-03-04 (a Monday) and the trading days before it.
Candle bar(unsigned day, double close, double volume = 1000) {
  Candle c;
  c.date_ms = china_ms(2024, 3, day);
  c.time = c.date_ms / 1000;
  c.open = close - 1;
  c.high = close + 1;
  c.low = close - 2;
  c.close = close;
  c.volume = volume;
  return c;
}

// Bars for Friday 1 March and Monday 4 March; only the close of the last one varies, and with it
// that bar's open, high and low.
CandleList series(double last_close) { return {bar(1, 100), bar(4, last_close)}; }

QuoteSnapshot quote(std::string code, double last, std::int64_t at, double volume = 5000) {
  QuoteSnapshot q;
  q.thscode = std::move(code);
  q.last_price = last;
  q.high_price = last;
  q.low_price = last;
  q.volume = volume;
  q.timestamp = at;
  return q;
}

// This is 11:00 on 4 March, the date of the last bar in series(), so a quote at this time changes
// that bar instead of adding one.
const std::int64_t kMondayNoon = china_ms(2024, 3, 4, 11, 0);
const std::int64_t kTuesdayTen = china_ms(2024, 3, 5, 10, 0);

struct Fixture {
  CandleSeriesCache cache;
  RoutedSnapshots routed;

  SharedCandles put(const char* code, const char* tf, const char* adjust, CandleList c, bool demo = false) {
    return cache.insert_shared({code, tf, adjust},
                               demo ? share_demo_candles(std::move(c)) : share_candles(std::move(c)));
  }
  // Returns the cached pointer itself, which is what lets the tests check identity with the value
  // put() gave back.
  SharedCandles at(const char* code, const char* tf, const char* adjust) const { return cache.get({code, tf, adjust}); }
};

}  // namespace

TEST(LiveBarStep, OnlyDailyTypeRealSeriesOfLiveAnsweredCodesAreMerged) {
  Fixture f;
  f.put("600519.SH", "1d", "forward", series(110));
  f.put("600519.SH", "1w", "forward", series(110));
  const auto backward = f.put("600519.SH", "1d", "backward", series(110));
  const auto intraday = f.put("600519.SH", "5m", "forward", series(110));
  // A real series whose code is absent from live_codes below, so its quote must not reach the
  // bars.
  const auto demo_quoted = f.put("000001.SZ", "1d", "forward", series(10));
  // The reverse case: the code is answered live, but the series itself is marked as demo.
  const auto demo_series = f.put("300750.SZ", "1d", "forward", series(200), true);
  const auto unchanged = f.put("688981.SH", "1d", "forward", series(50));
  f.routed.quotes = {quote("600519.SH", 111, kMondayNoon), quote("000001.SZ", 11, kMondayNoon),
                     quote("300750.SZ", 210, kMondayNoon),
                     // Close, high, low and volume as they stand: nothing to change.
                     quote("688981.SH", 50, kMondayNoon, 1000)};
  // back() is the 688981.SH quote. bar() gives a close of 50 the high 51 and the low 48, so with
  // these values the quote matches the stored bar exactly.
  f.routed.quotes.back().high_price = 51;
  f.routed.quotes.back().low_price = 48;
  f.routed.live_codes = {"600519.SH", "300750.SZ", "688981.SH"};

  auto updates = merge_live_series(f.cache, live_quote_map(f.routed), kMondayNoon);
  ASSERT_EQ(updates.size(), 2u);
  // Sorting by timeframe puts "1d" before "1w", so the checks below don't depend on the order in
  // which the cache lists its series.
  std::sort(updates.begin(), updates.end(),
            [](const auto& a, const auto& b) { return a.key.timeframe < b.key.timeframe; });
  EXPECT_EQ(updates[0].key, (SeriesKey{"600519.SH", "1d", "forward"}));
  EXPECT_EQ(updates[1].key, (SeriesKey{"600519.SH", "1w", "forward"}));
  for (const auto& u : updates) {
    EXPECT_FALSE(u.is_new_bar);
    EXPECT_EQ(u.candle.close, 111);
    const auto stored = f.at("600519.SH", u.key.timeframe.c_str(), "forward");
    ASSERT_EQ(stored->size(), 2u);
    // The candle reported to the page has to be the one now cached, or the chart and the cache
    // would drift apart.
    EXPECT_EQ(stored->back(), u.candle);
    EXPECT_FALSE(is_demo_series(stored));
  }
  EXPECT_EQ(f.at("600519.SH", "1d", "forward")->back().volume, 5000);
  EXPECT_EQ(f.at("600519.SH", "1w", "forward")->back().volume, 1000);  // weekly keeps its volume
  // Untouched: the very lists that were there.
  EXPECT_EQ(f.at("600519.SH", "1d", "backward"), backward);
  EXPECT_EQ(f.at("600519.SH", "5m", "forward"), intraday);
  EXPECT_EQ(f.at("000001.SZ", "1d", "forward"), demo_quoted);
  EXPECT_EQ(f.at("300750.SZ", "1d", "forward"), demo_series);
  EXPECT_EQ(f.at("688981.SH", "1d", "forward"), unchanged);
}

TEST(LiveBarStep, AQuoteOfALaterDayAppendsABar) {
  Fixture f;
  f.put("600519.SH", "1d", "forward", series(110));
  f.routed.quotes = {quote("600519.SH", 90, china_ms(2024, 3, 1, 10, 0)),  // older day: ignored
                     quote("600519.SH", 112, kTuesdayTen)};                // the later quote wins
  f.routed.live_codes = {"600519.SH"};
  const auto updates = merge_live_series(f.cache, live_quote_map(f.routed), kTuesdayTen);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].is_new_bar);
  // The new bar carries the date alone, without the quote's 10:00, just as bar() stamps its
  // candles.
  EXPECT_EQ(updates[0].candle.date_ms, china_ms(2024, 3, 5));
  EXPECT_EQ(f.at("600519.SH", "1d", "forward")->size(), 3u);
}

TEST(LiveBarStep, BarsStoredMeanwhileAreNeverUndone) {
  Fixture f;
  f.put("600519.SH", "1d", "forward", series(110));
  f.put("300750.SZ", "1d", "forward", series(200));
  f.routed.quotes = {quote("600519.SH", 111, kMondayNoon), quote("300750.SZ", 201, kMondayNoon)};
  f.routed.live_codes = {"600519.SH", "300750.SZ"};
  // One quote map serves both steps, so only the cache changes between them.
  const auto live = live_quote_map(f.routed);
  auto entries = live_series_entries(f.cache, live);
  ASSERT_EQ(entries.size(), 2u);

  // Older history lands between the read and the store.
  CandleList longer = {bar(1, 95), bar(1, 100), bar(4, 110)};
  // bar() only knows March, so the date of the extra oldest bar is set by hand; 29 February keeps
  // the list ascending by date_ms.
  longer[0].date_ms = china_ms(2024, 2, 29);
  const auto extended = f.put("600519.SH", "1d", "forward", longer);

  const auto updates = store_live_merges(f.cache, std::move(entries), live, kMondayNoon);
  // The series replaced in between loses its update, while the other one is still merged: a
  // conflict costs only its own entry.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].key.thscode, "300750.SZ");
  EXPECT_EQ(f.at("600519.SH", "1d", "forward"), extended);
  EXPECT_EQ(f.at("300750.SZ", "1d", "forward")->back().close, 201);
}
