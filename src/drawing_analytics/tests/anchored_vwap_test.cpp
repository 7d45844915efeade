/*
 * Checks the anchored average and its bands against sums worked out by hand, then the edges: where
 * the line starts, flat prices and a missing price.
 */
#include "drawing_analytics/anchored_vwap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing_analytics/tests/bars.hpp"

using namespace quorvel;
using quorvel::testing::bar;

namespace {
// Prices and weights are chosen so that the averages come out exact in floating point, which
// allows plain equality; only bands with an irrational root need a tolerance.
const CandleList kBars = {
    bar(100, 9, 12, 8, 10, 1),    // typical price 10
    bar(200, 19, 22, 18, 20, 3),  // 20
    bar(300, 30, 30, 30, 30, 0),  // 30, no volume: weight 1
};
}  // namespace

TEST(AnchoredVwap, AccumulatesFromTheAnchorWithOneSigmaBands) {
  const auto pts = compute_anchored_vwap(kBars, 100);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].time, 100);
  EXPECT_EQ(pts[0].vwap, 10);
  EXPECT_EQ(pts[0].upper, 10);
  EXPECT_EQ(pts[0].lower, 10);
  // W 4, A 70, B 1300: vwap 17.5, variance 325 - 306.25.
  EXPECT_EQ(pts[1].vwap, 17.5);
  EXPECT_DOUBLE_EQ(pts[1].upper, 17.5 + std::sqrt(18.75));
  EXPECT_DOUBLE_EQ(pts[1].lower, 17.5 - std::sqrt(18.75));
  // W 5, A 100, B 2200: vwap 20, variance 40.
  EXPECT_EQ(pts[2].time, 300);
  EXPECT_EQ(pts[2].vwap, 20);
  EXPECT_DOUBLE_EQ(pts[2].upper, 20 + std::sqrt(40.0));
}

TEST(AnchoredVwap, StartsAtTheFirstBarAtOrAfterTheAnchor) {
  struct Case {
    std::int64_t t1;
    std::size_t points;
    std::int64_t first;
  } cases[] = {{-5, 3, 100}, {100, 3, 100}, {101, 2, 200}, {300, 1, 300}, {301, 0, 0}};
  for (const auto& c : cases) {
    const auto pts = compute_anchored_vwap(kBars, c.t1);
    ASSERT_EQ(pts.size(), c.points) << c.t1;
    if (!pts.empty()) {
      EXPECT_EQ(pts.front().time, c.first) << c.t1;
      // With a single bar the mean of squares equals the square of the mean, so the band has no
      // width.
      EXPECT_EQ(pts.front().upper, pts.front().vwap) << c.t1;
    }
  }
  EXPECT_TRUE(compute_anchored_vwap({}, 0).empty());
}

TEST(AnchoredVwap, FlatPricesGiveZeroWidthBandsDespiteRounding) {
  // Five bars at 10.3: the running variance comes out slightly below zero by rounding.
  CandleList flat;
  for (std::int64_t t = 1; t <= 5; ++t) flat.push_back(bar(t, 10.3, 10.3, 10.3, 10.3, 1));
  for (const auto& p : compute_anchored_vwap(flat, 0)) {
    // The square root magnifies rounding: an error near 1e-14 in the variance becomes about 1e-7
    // in the band, hence the tolerance. A NaN band would fail here too.
    EXPECT_NEAR(p.upper, p.vwap, 1e-6) << p.time;
    EXPECT_NEAR(p.lower, p.vwap, 1e-6) << p.time;
  }
}

TEST(AnchoredVwap, AMissingPriceSpoilsTheLineFromItsBarOn) {
  CandleList bars = kBars;
  bars[1].close = std::numeric_limits<double>::quiet_NaN();
  const auto pts = compute_anchored_vwap(bars, 0);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].vwap, 10);
  // The third bar has good prices of its own, but the NaN stays in the running sums and spoils
  // each later point.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(std::isnan(pts[i].vwap)) << i;
    EXPECT_TRUE(std::isnan(pts[i].upper)) << i;
    EXPECT_TRUE(std::isnan(pts[i].lower)) << i;
  }
}
