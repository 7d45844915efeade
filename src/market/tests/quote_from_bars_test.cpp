/*
 * Checks that a quote built from a list of bars takes its prices, volume and timestamp from the
 * last bar and its change from the close before it, in both rounding modes.
 */
#include "market/quote_from_bars.hpp"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// High is close + 1 and low is open - 1, so bar(2000, 10, 10.126) has four different prices and a
// mix-up of fields shows.
Candle bar(std::int64_t date_ms, double open, double close) {
  return Candle{date_ms / 1000, date_ms, open, close + 1, open - 1, close, 1200, 34'000};
}
}  // namespace

TEST(QuoteFromBars, ChangeAgainstThePreviousCloseRoundedAsAsked) {
  // Cents rounds the change first and derives the ratio from it: 0.126 becomes 0.13, giving 1.3
  // percent and not 1.26. A lone bar uses its open as the previous price, so -1 / 5 is -20
  // percent. A previous close of zero gives ratio 0 instead of a division by zero.
  struct Case {
    const char* what;
    CandleList bars;
    QuoteRounding rounding;
    double prev, change, ratio_pct;
  } cases[] = {
      {"as is",
       {bar(1000, 9, 10), bar(2000, 10, 10.126)},
       QuoteRounding::AsIs,
       10,
       10.126 - 10,
       (10.126 - 10) / 10 * 100},
      {"cents", {bar(1000, 9, 10), bar(2000, 10, 10.126)}, QuoteRounding::Cents, 10, 0.13, 1.3},
      {"cents, ratio to two decimals", {bar(1000, 9, 3), bar(2000, 3, 3.01)}, QuoteRounding::Cents, 3, 0.01, 0.33},
      {"a lone bar against its open", {bar(1000, 5, 4)}, QuoteRounding::AsIs, 5, -1, -20},
      {"a zero close has no ratio", {bar(1000, 1, 0), bar(2000, 1, 2)}, QuoteRounding::AsIs, 0, 2, 0},
      {"nor rounded", {bar(1000, 1, 0), bar(2000, 1, 2)}, QuoteRounding::Cents, 0, 2, 0},
      {"a negative close has one", {bar(1000, 1, -40), bar(2000, 1, 10)}, QuoteRounding::AsIs, -40, 50, -125},
  };
  for (const auto& c : cases) {
    const QuoteSnapshot q = quote_from_bars("CL.METAL", c.bars, c.rounding);
    EXPECT_EQ(q.prev_price, c.prev) << c.what;
    EXPECT_DOUBLE_EQ(q.price_change, c.change) << c.what;
    EXPECT_DOUBLE_EQ(q.price_change_ratio_pct, c.ratio_pct) << c.what;
    const Candle& last = c.bars.back();
    EXPECT_EQ(q.thscode, "CL.METAL");
    EXPECT_EQ(q.ticker, "CL");
    EXPECT_EQ(q.last_price, last.close) << c.what;
    EXPECT_EQ(q.open_price, last.open);
    EXPECT_EQ(q.high_price, last.high);
    EXPECT_EQ(q.low_price, last.low);
    EXPECT_EQ(q.volume, last.volume);
    EXPECT_EQ(q.turnover, last.turnover);
    EXPECT_EQ(q.timestamp, last.date_ms);
  }
}
