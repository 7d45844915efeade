/*
 * Pins down the generated demo market: its bars must match fixed reference values, repeat for the
 * same code and China date, and stay plausible as prices. Quotes are then checked against the last
 * two bars of the same series, which works because the series can be generated again at will. The
 * last test checks that the demo mark belongs to the shared handle and not to the bars.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "china_instant.hpp"
#include "market/demo_market_data.hpp"
#include "market/series_origin.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

TEST(DemoCandles, MatchAnIndependentlyComputedSeries) {
  // Values computed outside this code base from the generator's definition.
  const std::int64_t friday = china_ms(2024, 6, 7, 9);
  // Only weekends are left out: Monday 13 June 2022 (index 0) to Friday 7 June 2024 (index 519) is
  // 104 weeks of five days, or 520 bars.
  const struct {
    const char* code;
    std::size_t k;
    Candle bar;
  } cases[] = {
      {"300750.SZ", 0, {1655049600, 1655049600000, 260.5, 264.28, 253.26, 258.02, 22956063, 5951524364}},
      {"300750.SZ", 1, {1655136000, 1655136000000, 257.88, 262.97, 255.0, 260.68, 19870595, 5152065717}},
      {"300750.SZ", 519, {1717689600, 1717689600000, 355.54, 358.79, 347.37, 350.05, 58208981, 20535927887}},
      {"", 0, {1655049600, 1655049600000, 118.53, 120.39, 115.12, 116.59, 21812249, 2564233335}},
      {"", 519, {1717689600, 1717689600000, 130.36, 133.18, 128.3, 131.91, 56289516, 7381496556}},
  };
  for (const auto& c : cases) {
    const CandleList bars = demo_candles(c.code, friday);
    ASSERT_EQ(bars.size(), DEMO_BAR_COUNT);
    EXPECT_EQ(bars[c.k], c.bar) << '"' << c.code << "\" bar " << c.k;
  }
}

TEST(DemoCandles, DeterministicPerChinaDateAndWellFormed) {
  const CandleList morning = demo_candles("600519.SH", china_ms(2024, 6, 4, 0, 0, 1));
  EXPECT_EQ(morning, demo_candles("600519.SH", china_ms(2024, 6, 4, 23, 59, 59)));
  EXPECT_NE(morning, demo_candles("600519.SH", china_ms(2024, 6, 5)));
  // The upper-case code opens within about 9.3 of 1520. The lower-case one below must open between
  // 41.58 and 223.21, so case matters when the start price is chosen.
  EXPECT_NEAR(morning.front().open, 1520, 1520 * 0.0061);
  const CandleList lower = demo_candles("600519.sh", china_ms(2024, 6, 4));
  EXPECT_GE(lower.front().open, 42 * 0.99);
  EXPECT_LE(lower.front().open, 221 * 1.01);

  for (const CandleList& bars : {morning, lower}) {
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const Candle& b = bars[i];
      EXPECT_EQ(b.time % 86400, 57600) << i;  // 16:00 UTC of the day before
      EXPECT_EQ(b.date_ms, b.time * 1000) << i;
      EXPECT_LE(b.low, std::min(b.open, b.close)) << i;
      EXPECT_GE(b.high, std::max(b.open, b.close)) << i;
      EXPECT_GE(b.close, 1.0) << i;
      EXPECT_GE(b.low, 0.5) << i;
      // The 28800 seconds move the stamp to China time. Without them a Monday bar, stamped 16:00
      // UTC on Sunday, would count as a Sunday.
      const date::weekday wd{date::sys_days(date::days((b.time + 28800) / 86400))};
      EXPECT_TRUE(wd != date::Saturday && wd != date::Sunday) << i;
      if (i > 0) {
        EXPECT_LT(bars[i - 1].date_ms, b.date_ms) << i;
      }
    }
  }
}

TEST(DemoCandles, LastBarIsTodayOrTheLastFriday) {
  const struct {
    const char* what;
    // Only the China date of this instant matters: half an hour into Tuesday there is already a
    // Tuesday bar.
    std::int64_t now;
    std::int64_t last;
  } cases[] = {
      {"Saturday", china_ms(2024, 6, 8, 12), china_ms(2024, 6, 7)},
      {"Sunday night", china_ms(2024, 6, 9, 23, 59, 59), china_ms(2024, 6, 7)},
      {"Monday 16:30 UTC is Tuesday in China", china_ms(2024, 6, 4, 0, 30), china_ms(2024, 6, 4)},
      {"Monday 15:59 UTC", china_ms(2024, 6, 3, 23, 59), china_ms(2024, 6, 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(demo_candles("X", c.now).back().date_ms, c.last) << c.what;
}

TEST(DemoSnapshots, FromTheLastTwoBars) {
  const std::int64_t now = china_ms(2024, 6, 7, 10);
  const auto quotes = demo_snapshots({"000001.SZ", "NODOT"}, now);
  ASSERT_EQ(quotes.size(), 2u);
  const CandleList bars = demo_candles("000001.SZ", now);
  const QuoteSnapshot& q = quotes[0];
  EXPECT_EQ(q.thscode, "000001.SZ");
  EXPECT_EQ(q.ticker, "000001");
  EXPECT_EQ(quotes[1].ticker, "NODOT");
  EXPECT_EQ(q.timestamp, bars.back().date_ms);
  EXPECT_EQ(q.last_price, bars.back().close);
  EXPECT_EQ(q.prev_price, bars[bars.size() - 2].close);
  EXPECT_EQ(q.open_price, bars.back().open);
  EXPECT_EQ(q.volume, bars.back().volume);
  EXPECT_TRUE(q.demo && quotes[1].demo);
  // Rounding to cents moves the change by at most half a cent; the 1e-12 allows for floating-point
  // error.
  EXPECT_NEAR(q.price_change, q.last_price - q.prev_price, 0.005 + 1e-12);
  EXPECT_EQ(q.price_change * 100, std::round(q.price_change * 100));
  // The percentage is taken from the rounded change, so the expected value starts from
  // q.price_change and not from the raw difference.
  EXPECT_NEAR(q.price_change_ratio_pct, q.price_change / q.prev_price * 100, 0.005 + 1e-12);
  EXPECT_TRUE(demo_snapshots({}, now).empty());
}

TEST(SeriesOrigin, DemoFlagTravelsWithEveryCopyOfTheHandle) {
  // The demo and the real list hold equal blank bars, so only the handle can tell them apart.
  const SharedCandles demo = share_demo_candles(CandleList(3));
  const SharedCandles copy = demo;
  const SharedCandles real = share_candles(CandleList(3));
  EXPECT_TRUE(is_demo_series(copy));
  EXPECT_FALSE(is_demo_series(real));
  EXPECT_FALSE(is_demo_series(nullptr));
  EXPECT_EQ(cached_series_source(demo), "demo");
  EXPECT_EQ(cached_series_source(real), "cache");
  // The origin comes from the first argument, whatever the length or content of the new list.
  EXPECT_TRUE(is_demo_series(share_candles_like(demo, CandleList(4))));
  EXPECT_FALSE(is_demo_series(share_candles_like(real, CandleList(4))));
}
