/*
 * Checks heikin_ashi_candles on short hand-worked series, price by price, including how a missing
 * price spreads to later bars. Time, date, volume and turnover must pass through unchanged.
 */
#include "drawing_analytics/heikin_ashi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing_analytics/tests/bars.hpp"

using namespace quorvel;
using quorvel::testing::bar;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Prices {
  double open, high, low, close;
};

void expect_prices(const Candle& c, Prices p, std::size_t i) {
  // NaN never equals itself, so two missing prices are matched explicitly.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  EXPECT_TRUE(same(c.open, p.open)) << i << " open " << c.open;
  EXPECT_TRUE(same(c.high, p.high)) << i << " high " << c.high;
  EXPECT_TRUE(same(c.low, p.low)) << i << " low " << c.low;
  EXPECT_TRUE(same(c.close, p.close)) << i << " close " << c.close;
}
}  // namespace

TEST(HeikinAshi, EachBarFollowsThePreviousTransformedBar) {
  const CandleList in = {bar(1, 10, 12, 9, 11, 100), bar(2, 20, 25, 19, 24, 200), bar(3, 15, 16, 14, 15, 300)};
  const auto out = heikin_ashi_candles(in);
  ASSERT_EQ(out.size(), 3u);
  // Bar 2 opens at the mean of the previous transformed open and close, (10.5 + 10.5) / 2, closes
  // at (20 + 25 + 19 + 24) / 4 = 22, and its low is that open, below the raw 19. Bar 3 opens at
  // (10.5 + 22) / 2 = 16.25, which also becomes its high.
  const Prices want[] = {{10.5, 12, 9, 10.5}, {10.5, 25, 10.5, 22}, {16.25, 16.25, 14, 15}};
  for (std::size_t i = 0; i < 3; ++i) {
    expect_prices(out[i], want[i], i);
    EXPECT_EQ(out[i].time, in[i].time);
    EXPECT_EQ(out[i].date_ms, in[i].date_ms);
    EXPECT_EQ(out[i].volume, in[i].volume);
    EXPECT_EQ(out[i].turnover, in[i].turnover);
  }
  EXPECT_TRUE(heikin_ashi_candles({}).empty());
}

TEST(HeikinAshi, AMissingPriceIsIgnoredByHighAndLowButCarriesIntoLaterOpens) {
  // Bar 3 has all its own prices, yet its open is NaN because it averages in the lost close of bar
  // 2.
  const CandleList in = {bar(1, 10, 12, 9, 11), bar(2, 20, kNaN, 19, 24), bar(3, 15, 16, 14, 15),
                         bar(4, kNaN, kNaN, kNaN, kNaN)};
  const auto out = heikin_ashi_candles(in);
  const Prices want[] = {
      {10.5, 12, 9, 10.5},
      {10.5, 10.5, 10.5, kNaN},  // close lost; high and low from the open (and the low 19)
      {kNaN, 16, 14, 15},
      {kNaN, kNaN, kNaN, kNaN},  // nothing left to decide
  };
  for (std::size_t i = 0; i < 4; ++i) expect_prices(out[i], want[i], i);
}
