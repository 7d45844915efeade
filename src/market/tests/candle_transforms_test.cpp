/*
 * Checks three ways of reshaping candle series: folding daily bars into weeks, months and longer,
 * cutting intraday bars into wider ones, and merging a live quote into the last bar or after it.
 * The bars for the first two carry a fixed volume, so the volume of a folded bar tells how many
 * bars went into it. Times are written as China wall-clock times and turned into exact instants,
 * which lets cases sit just either side of a day, session or period border. Most merge tests share
 * a series ending on a Monday and a quote that widens only one side of that Monday's range.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "china_instant.hpp"
#include "market/candle_aggregation.hpp"
#include "market/candle_resample.hpp"
#include "market/live_bar_merge.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

namespace {

// A daily bar of a China date, with prices derived from `p`.
Candle daily(std::int64_t date_ms, double p) {
  // For p = 13 the bar opens at 13, closes at 14 and spans 11 to 15. All four prices differ, so a
  // fold that takes the wrong one shows up.
  return Candle{.time = date_ms / 1000,
                .date_ms = date_ms,
                .open = p,
                .high = p + 2,
                .low = p - 2,
                .close = p + 1,
                .volume = 10,
                .turnover = 100};
}
Candle daily(int y, unsigned m, unsigned d, double p) { return daily(china_ms(y, m, d), p); }

std::vector<std::size_t> bucket_sizes(const CandleList& in, const CandleList& out) {
  // Sizes follow from the summed volume (every input bar has volume 10).
  std::vector<std::size_t> sizes;
  for (const auto& c : out) sizes.push_back(static_cast<std::size_t>(c.volume / 10));
  // The total is checked as well as the sizes, because a dropped or doubled bar should be reported
  // even where a case expects the wrong size. The sums are small whole numbers, so comparing
  // doubles exactly works here.
  EXPECT_EQ(in.size() * 10.0, [&] {
    double v = 0;
    for (const auto& c : out) v += c.volume;
    return v;
  }());
  return sizes;
}

using Sizes = std::vector<std::size_t>;

}  // namespace

TEST(AggregateDaily, OneIsoWeekFoldsIntoOneBar) {
  CandleList week;
  // 3 to 7 June 2024 runs from Monday to Friday, and the opens go from 13 to 17.
  for (unsigned d = 3; d <= 7; ++d) week.push_back(daily(2024, 6, d, 10 + d));
  // The extremes go on Wednesday and Thursday, so a fold that looks only at the first and last bar
  // misses both 99 and 1.
  week[2].high = 99;
  week[3].low = 1;
  const CandleList out = aggregate_daily_candles(week, "1w");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].open, week[0].open);
  EXPECT_EQ(out[0].close, week[4].close);
  EXPECT_EQ(out[0].high, 99);
  EXPECT_EQ(out[0].low, 1);
  EXPECT_EQ(out[0].volume, 50);
  EXPECT_EQ(out[0].turnover, 500);
  // A folded daily bar carries the stamp of its last day, here Friday. Resampled intraday bars are
  // stamped at the start of their bucket instead.
  EXPECT_EQ(out[0].time, week[4].time);
  EXPECT_EQ(out[0].date_ms, week[4].date_ms);
}

TEST(AggregateDaily, BucketsAcrossWeeksQuartersAndYears) {
  // These two instants are one second apart and both fall on 30 June in UTC, but the second is
  // already 1 July in China. Grouping by UTC date would put all three bars of that case into one
  // quarter.
  const std::int64_t june30_1559_utc = china_ms(2024, 6, 30, 23, 59, 59);
  const std::int64_t june30_1600_utc = china_ms(2024, 7, 1);
  // The week cases need the ISO year as well as the week number: 31 December 2024 and 2 January
  // 2025 both lie in week 1 of 2025 and fold together, while 3 June 2019 and 1 June 2020 are both
  // in week 23 and must stay apart. Month-based timeframes split at the calendar year instead.
  const struct {
    const char* what;
    CandleList bars;
    const char* tf;
    Sizes sizes;
  } cases[] = {
      {"Sunday ends the ISO week", {daily(2024, 6, 7, 1), daily(2024, 6, 9, 1), daily(2024, 6, 10, 1)}, "1w", {2, 1}},
      {"year end inside one ISO week", {daily(2024, 12, 31, 1), daily(2025, 1, 2, 1)}, "1w", {2}},
      {"ISO week 53", {daily(2020, 12, 31, 1), daily(2021, 1, 3, 1), daily(2021, 1, 4, 1)}, "1w", {2, 1}},
      {"same week number, other ISO year", {daily(2019, 6, 3, 1), daily(2020, 6, 1, 1)}, "1w", {1, 1}},
      {"year end splits months", {daily(2024, 12, 31, 1), daily(2025, 1, 2, 1)}, "1M", {1, 1}},
      {"year end splits quarters", {daily(2024, 12, 31, 1), daily(2025, 1, 2, 1)}, "3M", {1, 1}},
      {"year end splits halves", {daily(2024, 12, 31, 1), daily(2025, 1, 2, 1)}, "6M", {1, 1}},
      {"year end splits years", {daily(2024, 12, 31, 1), daily(2025, 1, 2, 1)}, "12M", {1, 1}},
      {"months of one quarter", {daily(2024, 4, 1, 1), daily(2024, 5, 2, 1), daily(2024, 6, 3, 1)}, "3M", {3}},
      {"16:00 UTC on 30 June is July in China",
       {daily(2024, 6, 28, 1), daily(june30_1559_utc, 1), daily(june30_1600_utc, 1)},
       "3M",
       {2, 1}},
      {"March and April share a half", {daily(2024, 3, 29, 1), daily(2024, 4, 1, 1)}, "6M", {2}},
      {"June and July do not", {daily(2024, 6, 28, 1), daily(2024, 7, 1, 1)}, "6M", {1, 1}},
      {"a whole year", {daily(2023, 1, 3, 1), daily(2023, 7, 3, 1), daily(2023, 12, 29, 1)}, "12M", {3}},
      {"buckets are runs of neighbours",
       {daily(2024, 1, 2, 1), daily(2024, 2, 1, 1), daily(2024, 1, 3, 1)},
       "1M",
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    const CandleList out = aggregate_daily_candles(c.bars, c.tf);
    EXPECT_EQ(bucket_sizes(c.bars, out), c.sizes) << c.what;
    // A failed size check does not stop the loop, so an empty result must not reach back().
    if (!out.empty()) {
      EXPECT_EQ(out.back().date_ms, c.bars.back().date_ms) << c.what;
    }
  }
}

TEST(AggregateDaily, OtherTimeframesAndBadDates) {
  const CandleList bars{daily(2024, 6, 3, 1), daily(2024, 6, 4, 2)};
  // Both bars lie in one ISO week, so reading "1W" or "weekly" as "1w" would fold them into one.
  // Timeframe names match exactly, case included, and any other name returns the input unchanged.
  for (const char* tf : {"1d", "5m", "1W", "weekly", ""}) EXPECT_EQ(aggregate_daily_candles(bars, tf), bars) << tf;
  EXPECT_TRUE(aggregate_daily_candles({}, "1w").empty());
  // A date outside the calendar is bucketed as "now".
  const CandleList odd{daily(std::numeric_limits<std::int64_t>::min(), 1), daily(2024, 6, 20, 1)};
  // With now on 5 June the odd bar joins the 20 June bar in one month; with now on 5 May it gets a
  // month of its own.
  EXPECT_EQ(aggregate_daily_candles(odd, "1M", china_ms(2024, 6, 5)).size(), 1u);
  EXPECT_EQ(aggregate_daily_candles(odd, "1M", china_ms(2024, 5, 5)).size(), 2u);
}

TEST(Resample, BucketsStampedAtTheirStartAlsoForNegativeTimes) {
  const auto minute = [](std::int64_t t, double p) {
    return Candle{.time = t,
                  .date_ms = t * 1000,
                  .open = p,
                  .high = p + 1,
                  .low = p - 1,
                  .close = p + 0.5,
                  .volume = 1,
                  .turnover = 10};
  };
  // 09:30 in China is 01:30 UTC, 5400 seconds into the UTC day and a multiple of 120. The first
  // bucket therefore starts exactly on the first bar, and the four bars pair up two by two.
  const std::int64_t t0930 = china_ms(2024, 6, 3, 9, 30) / 1000;
  const CandleList bars{minute(t0930, 10), minute(t0930 + 60, 12), minute(t0930 + 120, 8), minute(t0930 + 180, 9)};
  const CandleList out = resample_candles(bars, 120);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].time, t0930);
  EXPECT_EQ(out[1].time, t0930 + 120);
  EXPECT_EQ(out[1].date_ms, (t0930 + 120) * 1000);
  EXPECT_EQ(out[0].open, 10);
  // The high comes from the second bar (12 + 1) and the low from the first (10 - 1), so neither
  // bar alone gives the right answer.
  EXPECT_EQ(out[0].high, 13);
  EXPECT_EQ(out[0].low, 9);
  EXPECT_EQ(out[0].close, 12.5);
  EXPECT_EQ(out[0].volume, 2);
  EXPECT_EQ(out[1].low, 7);

  // Bucket starts must round down, not towards zero. -180 / 120 is -1.5, which rounds down to -2
  // and gives -240, while -120 and -60 share the bucket at -120. Plain integer division would send
  // -180 to -120 and -60 to 0, leaving two buckets instead of three.
  const CandleList negative{minute(-180, 1), minute(-120, 2), minute(-60, 3), minute(0, 4)};
  const CandleList neg_out = resample_candles(negative, 120);
  std::vector<std::int64_t> times;
  for (const auto& c : neg_out) times.push_back(c.time);
  EXPECT_EQ(times, (std::vector<std::int64_t>{-240, -120, 0}));
  EXPECT_EQ(neg_out[1].volume, 2);

  // A width of zero or less returns the bars unchanged.
  EXPECT_EQ(resample_candles(bars, 0), bars);
  EXPECT_EQ(resample_candles(bars, -60), bars);
  EXPECT_TRUE(resample_candles({}, 120).empty());
}

// 2h/3h/4h bars from hourly bars are cut on the market's sessions in its own clock: an
// A-share day is 09:30-11:30 and 13:00-15:00 China time, never 08:00 or 12:00 (UTC cuts).
TEST(Resample, StockBarsAreCutOnTheMarketsSessions) {
  using V = std::vector<std::int64_t>;
  // Each bar has volume 1, so the volume of an output bar is the number of hourly bars in it.
  // Prices rise by 1 per bar, which makes the first open and last close easy to tell apart from
  // the others.
  auto hourly = [](V stamps_ms) {
    CandleList out;
    for (std::size_t i = 0; i < stamps_ms.size(); ++i)
      out.push_back(Candle{.time = stamps_ms[i] / 1000,
                           .date_ms = stamps_ms[i],
                           .open = 10.0 + i,
                           .high = 11.0 + i,
                           .low = 9.0 + i,
                           .close = 10.5 + i,
                           .volume = 1,
                           .turnover = 1});
    return out;
  };
  auto cn = [](int h, int m) { return china_ms(2024, 6, 3, h, m); };
  // New York 2024-06-03 (EDT, UTC-4) in China time: +12 h.
  auto ny = [](int h, int m) { return china_ms(2024, 6, 3, h + 12, m); };
  const V sina_cn = {cn(10, 30), cn(11, 30), cn(14, 0), cn(15, 0)};  // stamped at the interval's end
  const V yahoo_cn = {cn(9, 30), cn(10, 30), cn(13, 0), cn(14, 0)};  // stamped at its start
  const V yahoo_hk = {cn(9, 30), cn(10, 30), cn(11, 30), cn(13, 0), cn(14, 0), cn(15, 0)};
  // From 12:30 New York on, the hour passed to china_ms is 24 or more. It only adds hours up, so
  // these stamps roll over into 4 June in China, as they should.
  const V yahoo_us = {ny(9, 30), ny(10, 30), ny(11, 30), ny(12, 30), ny(13, 30), ny(14, 30), ny(15, 30)};
  struct Case {
    const char* what;
    Market market;
    const V* bars;
    // True when a stamp marks the end of its hour. A 10:30 stamp then stands for 09:30 to 10:30
    // and belongs to the bucket opening at 09:30. The two "cn 2h" cases have different input
    // stamps but must give the same output.
    bool end_stamped;
    std::int64_t hours;
    // Bucket starts count trading time only, so the lunch break takes up none of it. In Hong Kong
    // 09:30 to 12:00 is 150 minutes and 13:00 to 14:30 another 90, which puts the third 2h bucket,
    // at 240 minutes, on 14:30. The second one holds the bars of 11:30, 13:00 and 14:00.
    V stamps;
    std::vector<std::size_t> counts;
  } cases[] = {
      {"sina cn 2h", Market::Cn, &sina_cn, true, 2, {cn(9, 30), cn(13, 0)}, {2, 2}},
      {"sina cn 3h", Market::Cn, &sina_cn, true, 3, {cn(9, 30), cn(14, 0)}, {3, 1}},
      {"sina cn 4h", Market::Cn, &sina_cn, true, 4, {cn(9, 30)}, {4}},
      {"yahoo cn 2h", Market::Cn, &yahoo_cn, false, 2, {cn(9, 30), cn(13, 0)}, {2, 2}},
      {"yahoo cn 4h", Market::Cn, &yahoo_cn, false, 4, {cn(9, 30)}, {4}},
      {"yahoo hk 2h", Market::Hk, &yahoo_hk, false, 2, {cn(9, 30), cn(11, 30), cn(14, 30)}, {2, 3, 1}},
      {"yahoo us 2h", Market::Us, &yahoo_us, false, 2, {ny(9, 30), ny(11, 30), ny(13, 30), ny(15, 30)}, {2, 2, 2, 1}},
      {"yahoo us 4h", Market::Us, &yahoo_us, false, 4, {ny(9, 30), ny(13, 30)}, {4, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CandleList in = hourly(*c.bars);
    const CandleList out = resample_session_candles(in, c.hours * 3600, c.market, c.end_stamped);
    V stamps;
    std::vector<std::size_t> counts;
    for (const auto& b : out) {
      stamps.push_back(b.date_ms);
      counts.push_back(static_cast<std::size_t>(b.volume));
    }
    EXPECT_EQ(stamps, c.stamps);
    EXPECT_EQ(counts, c.counts);
    // Whatever the cuts, the outer prices must survive: the first open and the last close are
    // those of the input.
    EXPECT_EQ(out.front().open, in.front().open);
    EXPECT_EQ(out.back().close, in.back().close);
  }
  // A winter US day (EST, UTC-5) keeps 09:30 New York: 22:30 in China.
  const std::int64_t jan = china_ms(2024, 1, 8, 22, 30);
  // With the summer offset 22:30 would read as 10:30 New York, and the second bar, at 11:30, would
  // fall into another bucket. One output bar shows that the winter offset was used.
  const auto winter = resample_session_candles(hourly({jan, jan + 3'600'000}), 7200, Market::Us, false);
  ASSERT_EQ(winter.size(), 1u);
  EXPECT_EQ(winter[0].date_ms, jan);
  // Round-the-clock markets keep the plain buckets.
  EXPECT_EQ(resample_session_candles(hourly(yahoo_cn), 7200, Market::Crypto, false),
            resample_candles(hourly(yahoo_cn), 7200));
}

namespace {

const std::int64_t kMonday = china_ms(2024, 6, 3);

// Friday 31 May and Monday 3 June lie in different weeks and different months, so the last bar
// opens a new period on the daily, weekly and monthly timeframes alike.
CandleList series_ending_monday() {
  return {daily(china_ms(2024, 5, 31), 9), Candle{.time = kMonday / 1000,
                                                  .date_ms = kMonday,
                                                  .open = 10,
                                                  .high = 11,
                                                  .low = 9,
                                                  .close = 10.5,
                                                  .volume = 100,
                                                  .turnover = 1000}};
}

QuoteSnapshot quote_at(std::optional<std::int64_t> ts, double last) {
  return QuoteSnapshot{.last_price = last,
                       .open_price = 10.2,
                       .high_price = 11.6,
                       .low_price = 9.5,
                       .volume = 150,
                       .turnover = 1600,
                       .timestamp = ts};
}

}  // namespace

TEST(LiveMerge, SamePeriodUpdatesTheLastBar) {
  // The clock is set years ahead, so a merge that used now instead of the quote's own timestamp
  // would append a bar and fail.
  const std::int64_t far = china_ms(2031, 1, 1);
  auto r = merge_live_bar(series_ending_monday(), quote_at(china_ms(2024, 6, 3, 14), 11.5), "1d", far);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->is_new_bar);
  EXPECT_EQ(r->candles.size(), 2u);
  // The day's volume is replaced by the quote's running total, 150, not added up to 250. The bar
  // keeps its own open of 10 although the quote says 10.2.
  const Candle expected{.time = kMonday / 1000,
                        .date_ms = kMonday,
                        .open = 10,
                        .high = 11.6,
                        .low = 9,
                        .close = 11.5,
                        .volume = 150,
                        .turnover = 1600};
  EXPECT_EQ(r->bar, expected);
  EXPECT_EQ(r->candles.back(), expected);

  // An old open of 0 takes the quote's open; NaN on the quote side is passed over.
  CandleList no_open = series_ending_monday();
  no_open.back().open = 0;
  auto q = quote_at(china_ms(2024, 6, 3, 14), 11.5);
  q.high_price = std::nan("");
  r = merge_live_bar(no_open, q, "1d", far);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bar.open, 10.2);
  // With the quote's high unusable, the last price of 11.5 still lifts the high above the bar's
  // old 11.
  EXPECT_EQ(r->bar.high, 11.5);

  // Aggregated timeframe: open, volume and turnover stay.
  r = merge_live_bar(series_ending_monday(), quote_at(china_ms(2024, 6, 20, 10), 12), "1M", far);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->is_new_bar);
  EXPECT_EQ(r->bar.date_ms, kMonday);
  // The quote's 150 covers a single day, so it must not overwrite the volume of a monthly bar.
  // Only the range and the close follow the quote.
  EXPECT_EQ(r->bar.volume, 100);
  EXPECT_EQ(r->bar.turnover, 1000);
  EXPECT_EQ(r->bar.close, 12);
}

TEST(LiveMerge, NewPeriodAppendsAChinaMidnightBar) {
  // A Monday quote on a weekly series whose last bar is the Friday before.
  CandleList weekly{daily(2024, 5, 31, 10)};
  auto r = merge_live_bar(weekly, quote_at(china_ms(2024, 6, 3, 10), 11), "1w");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_new_bar);
  ASSERT_EQ(r->candles.size(), 2u);
  // The quote is from 10:00, but the new bar is dated 00:00 of that day in China.
  const Candle expected{.time = kMonday / 1000,
                        .date_ms = kMonday,
                        .open = 10.2,
                        .high = 11.6,
                        .low = 9.5,
                        .close = 11,
                        .volume = 150,
                        .turnover = 1600};
  EXPECT_EQ(r->bar, expected);

  // Without quote open/low/volume: open = last price, low from open and last.
  QuoteSnapshot bare{
      .last_price = 8, .high_price = std::nan(""), .low_price = 0, .volume = -1, .timestamp = std::nullopt};
  r = merge_live_bar(weekly, bare, "1d", china_ms(2024, 6, 3, 10));  // timestamp absent: now
  ASSERT_TRUE(r);
  // A NaN high, a low of 0 and a volume of -1 all count as absent, so the four prices collapse to
  // 8 and the volume becomes 0.
  EXPECT_EQ(r->bar, (Candle{.time = kMonday / 1000,
                            .date_ms = kMonday,
                            .open = 8,
                            .high = 8,
                            .low = 8,
                            .close = 8,
                            .volume = 0,
                            .turnover = 0}));
  bare.timestamp = 0;  // not a millisecond time: now decides
  // Taken at face value, a timestamp of 0 would be in 1970, before the last bar, and nothing would
  // be merged.
  r = merge_live_bar(weekly, bare, "1d", china_ms(2024, 6, 4, 10));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bar.date_ms, china_ms(2024, 6, 4));
}

// A quote belongs to its market's day as that market's daily bars are dated: the New York
// day for US stocks (a 16:00 close is 04:00/05:00 the next day in China), the UTC day for
// crypto (a bar opens 00:00 UTC, 08:00 in China). Late quotes update the day's bar; only
// the next market day adds one.
TEST(LiveMerge, QuotesGoToTheirOwnMarketDay) {
  const std::int64_t fri_cn = china_ms(2024, 6, 7);     // Friday 7 June, as US bars are dated
  const std::int64_t fri_utc = fri_cn + 8 * 3'600'000;  // 00:00 UTC, as crypto bars open
  const std::int64_t jan_cn = china_ms(2024, 1, 12);    // Friday 12 January (winter time)
  struct Case {
    const char* code;
    std::int64_t last_bar_ms;
    std::int64_t quote_ms;
    bool new_bar;
    // Compared only when new_bar is true; the other cases leave it at 0.
    std::int64_t new_bar_ms;
  } cases[] = {
      // 16:00 New York (EDT) = 04:00 Saturday in China: still Friday's bar.
      {"AAPL.US", fri_cn, china_ms(2024, 6, 8, 4), false, 0},
      // 16:00 New York (EST) = 05:00 Saturday in China.
      {"AAPL.US", jan_cn, china_ms(2024, 1, 13, 5), false, 0},
      // 09:30 Monday New York: a new bar dated Monday.
      {"AAPL.US", fri_cn, china_ms(2024, 6, 10, 21, 30), true, china_ms(2024, 6, 10)},
      // 17:00 UTC Friday = 01:00 Saturday in China: still the UTC Friday bar.
      {"BTCUSDT.CRYPTO", fri_utc, china_ms(2024, 6, 8, 1), false, 0},
      // 00:30 UTC Saturday: the next UTC day, a bar opening 00:00 UTC.
      {"BTCUSDT.CRYPTO", fri_utc, china_ms(2024, 6, 8, 8, 30), true, fri_utc + 86'400'000},
      // A-shares keep the China day.
      {"600519.SH", fri_cn, china_ms(2024, 6, 8, 1), true, china_ms(2024, 6, 8)},
  };
  // The crypto case at 01:00 on 8 June and the A-share case use the same instant with opposite
  // results: it is still Friday in UTC, so the crypto bar is updated, but already Saturday in
  // China, so the A-share series gets a new bar.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.quote_ms));
    CandleList bars{Candle{.time = c.last_bar_ms / 1000,
                           .date_ms = c.last_bar_ms,
                           .open = 10,
                           .high = 11,
                           .low = 9,
                           .close = 10.5,
                           .volume = 100,
                           .turnover = 1000}};
    QuoteSnapshot q = quote_at(c.quote_ms, 10.8);
    // merge_live_bar takes no market argument, so the code on the quote is what selects the day
    // rule.
    q.thscode = c.code;
    auto r = merge_live_bar(bars, q, "1d", c.quote_ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->is_new_bar, c.new_bar);
    EXPECT_EQ(r->candles.size(), c.new_bar ? 2u : 1u);
    if (c.new_bar) {
      EXPECT_EQ(r->bar.date_ms, c.new_bar_ms);
    }
    EXPECT_EQ(r->candles.back().close, 10.8);
  }
}

TEST(LiveMerge, NothingToChange) {
  const CandleList s = series_ending_monday();
  const std::int64_t same_day = china_ms(2024, 6, 3, 14);
  // A last price of 0 or NaN makes the whole quote unusable, even though its high, low and volume
  // would change the bar.
  EXPECT_FALSE(merge_live_bar(s, quote_at(same_day, 0), "1d"));
  EXPECT_FALSE(merge_live_bar(s, quote_at(same_day, std::nan("")), "1d"));
  EXPECT_FALSE(merge_live_bar({}, quote_at(same_day, 11), "1d"));
  // A quote from the day before the last bar.
  EXPECT_FALSE(merge_live_bar(s, quote_at(china_ms(2024, 6, 2, 14), 11), "1d"));
  // Equal within 1e-9; a different open or turnover alone does not count.
  QuoteSnapshot equal{.last_price = 10.5 + 1e-10,
                      .open_price = 3,
                      .high_price = 11,
                      .low_price = 9,
                      .volume = 100,
                      .turnover = 5,
                      .timestamp = same_day};
  EXPECT_FALSE(merge_live_bar(s, equal, "1d"));
}

TEST(LiveMerge, SnapshotMergeAndLiveFlag) {
  const CandleList s = series_ending_monday();
  const std::int64_t same_day = china_ms(2024, 6, 3, 14);
  // Open and turnover stay at 0 here and differ from the bar's 10 and 1000, which must not count
  // as a change.
  const QuoteSnapshot equal{.last_price = 10.5, .high_price = 11, .low_price = 9, .volume = 100, .timestamp = same_day};
  const struct {
    const char* what;
    std::optional<QuoteSnapshot> quote;
    const char* adjust;
    // Says whether the series covers the quote's day, which is separate from whether any bar
    // changed. A quote from 2 June changes nothing, yet live is true because the series already
    // reaches 3 June. An unusable quote from 4 June leaves that day uncovered, so live is false.
    bool live;
    bool changed;
  } cases[] = {
      {"merged", quote_at(same_day, 12), "forward", true, true},
      {"Backward is not backward", quote_at(same_day, 12), "Backward", true, true},
      {"backward never merges", quote_at(same_day, 12), "backward", false, false},
      {"no quote", std::nullopt, "forward", false, false},
      {"unchanged, covers the quote's day", equal, "none", true, false},
      {"quote from the day before", quote_at(china_ms(2024, 6, 2, 9), 12), "none", true, false},
      {"unusable quote of a later day", quote_at(china_ms(2024, 6, 4, 9), 0), "none", false, false},
      {"unusable quote of the same day", quote_at(same_day, 0), "none", true, false},
  };
  for (const auto& c : cases) {
    const LiveMergedSeries r = merge_live_snapshot(s, c.quote, "1d", c.adjust);
    EXPECT_EQ(r.live_merged, c.live) << c.what;
    // The input series is const and stays as it was, so comparing against it shows whether the
    // merge altered anything.
    EXPECT_EQ(r.candles != s, c.changed) << c.what;
  }
  // With no bars to merge into, even a usable quote does not make the series live.
  EXPECT_FALSE(merge_live_snapshot({}, quote_at(same_day, 12), "1d", "forward").live_merged);
}
