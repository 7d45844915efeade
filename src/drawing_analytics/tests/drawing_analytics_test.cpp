/*
 * Feeds drawing requests of several kinds to run_drawing_analytics over four rising bars and
 * checks which optional part, frvp or avwap, each result carries. Profiles are recognised by total
 * volume or row count, VWAP series by their length. The later tests build their data by hand and
 * compare JSON text exactly, first for whole results, then for the batched point writer against
 * plain JsonWriter calls.
 */
#include "drawing_analytics/drawing_analytics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "drawing_analytics/drawing_analytics_json.hpp"
#include "drawing_analytics/tests/bars.hpp"

using namespace quorvel;
using quorvel::testing::span_bar;

namespace {
// Volumes are powers of two times ten, so a profile's total names the bars it covers.
const CandleList kBars = {span_bar(100, 10, 11, 10), span_bar(200, 11, 12, 20), span_bar(300, 12, 13, 40),
                          span_bar(400, 13, 14, 80)};

// A t2 or row count left out reaches the request as nullopt, not as zero.
DrawingAnalyticsRequest req(std::string kind, std::int64_t t1, std::optional<std::int64_t> t2 = {},
                            std::optional<std::uint64_t> bins = {}) {
  return {"d1", std::move(kind), t1, t2, bins};
}
}  // namespace

TEST(DrawingAnalytics, ProfileRangesPerKind) {
  // frvp takes its two ends in either order, so 300 to 200 still gives 20 + 40 = 60, and a missing
  // t2 narrows the range to the bar at t1. anchored_vp does not swap them: without t2 it runs to
  // the last bar (20 + 40 + 80 = 140), and with t2 100 before t1 300 only the bar at 300 counts,
  // giving 40.
  struct Case {
    const char* name;
    DrawingAnalyticsRequest r;
    std::optional<double> total;  // none: no profile
  } cases[] = {
      {"frvp forward", req("frvp", 200, 300), 60},
      {"frvp reversed", req("frvp", 300, 200), 60},
      {"frvp without t2", req("frvp", 200), 20},
      {"frvp between bars", req("frvp", 250), std::nullopt},
      {"frvp past the last bar", req("frvp", 350, 100000), 80},
      {"frvp after the data", req("frvp", 500, 600), std::nullopt},
      {"anchored to the end", req("anchored_vp", 200), 140},
      {"anchored with t2", req("anchored_vp", 100, 200), 30},
      {"anchored t2 before t1", req("anchored_vp", 300, 100), 40},
      {"anchored past the last bar", req("anchored_vp", 500), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto out = run_drawing_analytics(kBars, std::span(&c.r, 1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].avwap) << c.name;
    ASSERT_EQ(out[0].frvp.has_value(), c.total.has_value()) << c.name;
    if (c.total) {
      EXPECT_EQ(out[0].frvp->total_volume, *c.total) << c.name;
    }
  }
}

TEST(DrawingAnalytics, KindsAreExactAndResultsKeepRequestOrder) {
  // Requests b and c match no kind: one is unknown, the other differs only in case. Row counts
  // absent, 0 and 121 lead to 24, 4 and 120 rows.
  const std::vector<DrawingAnalyticsRequest> reqs = {
      {"a", "anchored_vwap", 250, 100, 7}, {"b", "trend_line", 100, 400, 24},
      {"c", "FRVP", 100, 400, 24},         {"d", "frvp", 100, 400, std::nullopt},
      {"e", "frvp", 100, 400, 0},          {"f", "anchored_vp", 100, std::nullopt, 121},
      {"g", "anchored_vwap", 401}};
  const auto out = run_drawing_analytics(kBars, reqs);
  ASSERT_EQ(out.size(), reqs.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].id, reqs[i].id);
    EXPECT_EQ(out[i].kind, reqs[i].kind);
  }
  ASSERT_TRUE(out[0].avwap);
  EXPECT_EQ(out[0].avwap->size(), 2u);  // t2 and numBins are not used
  EXPECT_FALSE(out[0].frvp);
  EXPECT_FALSE(out[1].frvp || out[1].avwap);
  EXPECT_FALSE(out[2].frvp || out[2].avwap);
  EXPECT_EQ(out[3].frvp->bins.size(), 24u);
  EXPECT_EQ(out[4].frvp->bins.size(), 4u);
  EXPECT_EQ(out[5].frvp->bins.size(), 120u);
  ASSERT_TRUE(out[6].avwap);
  // The start 401 lies after the last bar, which gives a present but empty series; a profile with
  // no bars is absent instead.
  EXPECT_TRUE(out[6].avwap->empty());

  EXPECT_TRUE(run_drawing_analytics({}, {}).empty());
  const auto none = run_drawing_analytics({}, reqs);
  EXPECT_FALSE(none[3].frvp);
  EXPECT_TRUE(none[0].avwap && none[0].avwap->empty());
}

TEST(DrawingAnalytics, JsonLeavesAbsentPartsOutAndWritesNonFiniteAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  VolumeProfile p;
  p.bins = {{1, 2, 1.5, 3, 0.25, 3.25}};
  p.poc_price = 1.5;
  p.poc_volume = 3.25;
  p.vah_price = 2;
  p.val_price = 1;
  p.total_volume = nan;
  p.min_price = 1;
  p.max_price = 2;
  // An absent part drops its key, while the empty series in e must still be written as [].
  const std::vector<DrawingAnalyticsResult> results = {
      {"p", "frvp", p, std::nullopt},
      {"v", "anchored_vwap", std::nullopt, std::vector<AvwapPoint>{{1700000000, 10.5, nan, 9}}},
      {"e", "anchored_vwap", std::nullopt, std::vector<AvwapPoint>{}},
      {"n", "frvp", std::nullopt, std::nullopt},
  };
  json::JsonWriter w;
  write_drawing_analytics_results(w, results);
  EXPECT_EQ(w.str(), R"([{"id":"p","kind":"frvp","frvp":{"bins":[{"priceLow":1.0,"priceHigh":2.0,)"
                     R"("priceMid":1.5,"upVolume":3.0,"downVolume":0.25,"totalVolume":3.25}],)"
                     R"("pocPrice":1.5,"pocVolume":3.25,"vahPrice":2.0,"valPrice":1.0,"totalVolume":null,)"
                     R"("minPrice":1.0,"maxPrice":2.0}},)"
                     R"({"id":"v","kind":"anchored_vwap","avwap":[{"time":1700000000,"vwap":10.5,)"
                     R"("upper":null,"lower":9.0}]},)"
                     R"({"id":"e","kind":"anchored_vwap","avwap":[]},{"id":"n","kind":"frvp"}])");
}

// The anchored-VWAP points are written in batches of their own; the answer is byte for
// byte the one the writer gives field by field, over enough points for many batches.
TEST(DrawingAnalyticsJson, VwapPointsAsWrittenFieldByField) {
  std::mt19937_64 g(9);
  std::vector<AvwapPoint> points;
  for (int i = 0; i < 5000; ++i) {
    // Shifting by 11 keeps 53 random bits, which a double holds exactly; the exponent of -60 to 19
    // then spreads the values from tiny fractions to very large numbers.
    const auto any = [&] { return std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 80) - 60); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The random shift varies the number of digits in the time. Every third time is negated, every
    // seventh vwap is NaN and every eleventh lower is negative zero, so these cases turn up
    // throughout the batches.
    points.push_back({static_cast<std::int64_t>(g() >> (g() % 64)) * (i % 3 ? 1 : -1), i % 7 ? any() : nan, any() - 1e6,
                      i % 11 ? -any() : -0.0});
  }
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, points.size()}) {
    const std::span<const AvwapPoint> some(points.data(), n);
    json::JsonWriter want;
    // The values 1 and 2 around the array show that the batched writer leaves the separators as
    // the plain calls do.
    want.begin_array().value(1);
    want.begin_array();
    for (const auto& p : some)
      want.begin_object()
          .field("time", p.time)
          .field("vwap", p.vwap)
          .field("upper", p.upper)
          .field("lower", p.lower)
          .end_object();
    want.end_array().value(2).end_array();
    json::JsonWriter got;
    got.begin_array().value(1);
    write_avwap_points(got, some);
    got.value(2).end_array();
    ASSERT_EQ(got.str(), want.str()) << n;
  }
}
