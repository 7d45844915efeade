#include "drawing_analytics/volume_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "drawing_analytics/tests/bars.hpp"

using namespace quorvel;
using quorvel::testing::bar;
using quorvel::testing::span_bar;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> totals(const VolumeProfile& p) {
  std::vector<double> out;
  for (const auto& b : p.bins) out.push_back(b.total_volume);
  return out;
}
}  // namespace

TEST(VolumeProfile, RowCountIsClampedToFourThroughHundredTwenty) {
  struct Case {
    std::optional<std::uint64_t> requested;
    std::size_t rows;
  } cases[] = {{std::nullopt, 24}, {0, 4}, {3, 4}, {4, 4}, {24, 24}, {120, 120}, {121, 120}, {UINT64_MAX, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(profile_rows(c.requested), c.rows) << c.requested.value_or(999);
  }
}

TEST(VolumeProfile, WeightIsSpreadOverTheRowsByOverlap) {
  // Span 10..14 in four rows of 1.
  const CandleList candles = {
      span_bar(1, 10, 14, 100),            // all four rows, 25 each, up
      bar(2, 10.8, 10.8, 10.2, 10.2, 50),  // inside row 0, down
      span_bar(3, 11.5, 13.5, 40),         // rows 1..3 by 0.5 / 1 / 0.5
  };
  const auto p = compute_volume_profile(candles, 1, 3, 4);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->bins.size(), 4u);
  EXPECT_EQ(totals(*p), (std::vector<double>{75, 35, 45, 35}));
  EXPECT_EQ(p->bins[0].up_volume, 25);
  EXPECT_EQ(p->bins[0].down_volume, 50);
  EXPECT_EQ(p->bins[2].up_volume, 45);
  EXPECT_EQ(p->bins[3].price_low, 13);
  EXPECT_EQ(p->bins[3].price_high, 14);
  EXPECT_EQ(p->bins[3].price_mid, 13.5);
  EXPECT_EQ(p->total_volume, 190);
  EXPECT_EQ(p->poc_price, 10.5);
  EXPECT_EQ(p->poc_volume, 75);
  // Target 133: row 0, then up to rows 1 and 2 (155).
  EXPECT_EQ(p->val_price, 10);
  EXPECT_EQ(p->vah_price, 13);
  EXPECT_EQ(p->min_price, 10);
  EXPECT_EQ(p->max_price, 14);
}

TEST(VolumeProfile, FlatPricesWidenTheSpanAndFillRowZero) {
  const CandleList candles = {bar(1, 10, 10, 10, 10, 5), bar(2, 10, 10, 10, 10, 0), bar(3, 10, 10, 10, 10, -3)};
  const auto p = compute_volume_profile(candles, 1, 3, 24);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->min_price, 10);
  EXPECT_DOUBLE_EQ(p->max_price, 10.01);
  EXPECT_EQ(p->bins[0].total_volume, 7);  // zero and negative volume count once each
  EXPECT_EQ(p->bins[0].up_volume, 7);
  EXPECT_EQ(p->total_volume, 7);
  for (std::size_t j = 1; j < p->bins.size(); ++j) EXPECT_EQ(p->bins[j].total_volume, 0) << j;
  EXPECT_EQ(p->val_price, 10);
  EXPECT_EQ(p->vah_price, p->bins[0].price_high);

  // A flat low price uses the 0.01 floor: 0.001 x 2 would be narrower.
  const CandleList cheap = {bar(1, 2, 2, 2, 2)};
  EXPECT_DOUBLE_EQ(compute_volume_profile(cheap, 1, 1, 4)->max_price, 2.01);
  const CandleList dear = {bar(1, 500, 500, 500, 500)};
  EXPECT_DOUBLE_EQ(compute_volume_profile(dear, 1, 1, 4)->max_price, 500.5);
}

TEST(VolumeProfile, PointOfControlTiesGoToTheRowNearerTheMiddle) {
  // Ten rows of 1 over 0..10; fillers keep the span; two rows get (nearly) equal volume.
  struct Case {
    std::size_t a;
    double va;
    std::size_t b;
    double vb;
    std::size_t poc;
  } cases[] = {
      {4, 5, 5, 5, 4},  // equally near the middle 4.5: the first found stays
      {2, 5, 6, 5, 6},  // 6 is nearer
      {3, 5, 4, 5, 4},        {5, 5, 7, 5, 5}, {1, 5, 8, 5, 1}, {2, 5 + 5e-10, 4, 5, 4},  // within 1e-9: still a tie
      {2, 5 + 1e-6, 4, 5, 2},                                                             // beyond: the larger wins
  };
  for (const auto& c : cases) {
    const auto d = static_cast<double>(c.a), e = static_cast<double>(c.b);
    CandleList candles = {span_bar(1, 0, 0.5, 1), span_bar(2, d + 0.25, d + 0.75, c.va),
                          span_bar(3, e + 0.25, e + 0.75, c.vb), span_bar(4, 9.5, 10, 1)};
    const auto p = compute_volume_profile(candles, 1, 4, 10);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->poc_price, static_cast<double>(c.poc) + 0.5) << c.a << " vs " << c.b;
  }
}

TEST(VolumeProfile, ValueAreaGrowsTowardsTheHeavierSideAndTiesGoUp) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, double>> rows;  // row -> volume (ten rows of 1)
    double val, vah;
  } cases[] = {
      // POC 5 (10); pairs above (6,7) and below (4,3) both 6: up first (16 of 16.8), then
      // down by one row only, since row 4 reaches the target.
      {"tie goes up", {{0, 1}, {3, 3}, {4, 3}, {5, 10}, {6, 3}, {7, 3}, {9, 1}}, 4, 8},
      {"heavier below", {{0, 1}, {3, 3}, {4, 4}, {5, 10}, {6, 3}, {7, 3}, {9, 1}}, 3, 7},
      {"poc holds 70%", {{0, 1}, {5, 20}, {9, 1}}, 5, 6},
      // POC at the bottom: grows up only.
      {"edge row", {{0, 10}, {1, 3}, {2, 3}, {3, 3}}, 0, 3},
      // POC at row 1: only row 0 lies below.
      {"one row left below", {{0, 5}, {1, 10}, {2, 2}, {3, 2}}, 0, 2},
  };
  for (const auto& c : cases) {
    CandleList candles;
    std::int64_t t = 0;
    candles.push_back(span_bar(t++, 0, 0.5, 0.25));
    candles.push_back(span_bar(t++, 9.5, 10, 0.25));
    for (const auto& [row, vol] : c.rows) {
      const auto r = static_cast<double>(row);
      candles.push_back(span_bar(t++, r + 0.25, r + 0.75, vol));
    }
    const auto p = compute_volume_profile(candles, 0, t, 10);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->val_price, c.val) << c.name;
    EXPECT_EQ(p->vah_price, c.vah) << c.name;
  }
}

TEST(VolumeProfile, MissingPricesAreSkippedOrLeaveNoProfile) {
  const CandleList candles = {
      bar(1, 10, 12, 10, 11, 4),
      bar(2, 11, kNaN, 9, 10, 2),      // no high: its low serves for both
      bar(3, kNaN, 14, 12, 13, kNaN),  // no open: counts down; no volume: weight 1
      bar(4, kNaN, kNaN, kNaN, kNaN, 8),
  };
  const auto p = compute_volume_profile(candles, 1, 3, 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->min_price, 9);
  EXPECT_EQ(p->max_price, 14);
  EXPECT_EQ(p->total_volume, 7);
  // Rows of 1.25 from 9; bar 3 covers 12..14: 0.75 in row 2, 1.25 in row 3.
  EXPECT_EQ(p->bins[0].down_volume, 2);
  EXPECT_EQ(p->bins[2].down_volume, 0.375);
  EXPECT_EQ(p->bins[3].down_volume, 0.625);
  EXPECT_EQ(p->bins[1].up_volume, 2.5);

  // No low: the high serves for both ends (row 3 of 9..14, not row 0).
  const CandleList no_low = {span_bar(1, 9, 14, 1), bar(2, 10, 13.9, kNaN, 10, 16)};
  const auto r = compute_volume_profile(no_low, 1, 2, 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bins[3].up_volume, 16.25);
  EXPECT_EQ(r->bins[0].up_volume, 0.25);

  // A range whose prices are all missing has no profile; no bar in range neither.
  EXPECT_FALSE(compute_volume_profile(candles, 4, 4, 4));
  EXPECT_FALSE(compute_volume_profile(candles, 5, 9, 4));
  EXPECT_FALSE(compute_volume_profile({}, 0, 0, 4));

  // A bar without prices inside a range still adds its weight, to row 0.
  const auto q = compute_volume_profile(candles, 3, 4, 4);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->total_volume, 9);
  EXPECT_EQ(q->bins[0].down_volume, 8 + 0.25);
}
