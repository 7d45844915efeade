// Moving averages, bands and structure overlays: the worked cases of each kind.

#include <gtest/gtest.h>

#include "indicators/series.hpp"
#include "indicators/tests/kind_test_support.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

// Builds small candle series, runs one kind at a time through run_kind and compares the points
// with values worked out by hand or with a second run that must behave the same. Most inputs come
// from this sine wave around 10 that climbs 0.1 per bar, so windows hold both rises and falls;
// flat, linear and hand-edited bars cover the special cases. Point counts matter as much as
// values: a window of p bars over n bars leaves n - p + 1 points, which shows the period a kind
// really used. Tolerances of 1e-4 allow for values rounded to four decimals, while exact
// comparisons mark seeds, clamped parameters and unrounded kinds.
std::vector<double> closes_up_to(std::size_t n) {
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) c.push_back(10 + std::sin(static_cast<double>(i)) * 3 + i * 0.1);
  return c;
}

// Same labels and same points.
void expect_same(const SeriesList& a, const SeriesList& b) {
  // Stops only this helper, before b is indexed past its end; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].data.size(), b[i].data.size());
    // Exact comparison of doubles, so both runs have to end in identical results after rounding.
    EXPECT_EQ(values(a[i]), values(b[i]));
  }
}

}  // namespace

// Each key draws its own line in a colour tied to the key, so p3 keeps its colour when p2 is
// absent. Periods are cut to whole numbers (5.9 gives MA5, 1.2 gives EMA1) and those below 1 draw
// nothing. MA5 on 100 bars has 96 points; EMA500 has all 100 because it starts from the first
// close. A period of 1e30 saturates at the largest 64-bit value and leaves an empty line.
TEST(MovingAverages, MultiLineKeys) {
  const CandleList bars = bars_from_closes(closes_up_to(100));
  const struct {
    IndicatorParams params;
    std::string kind, want;  // label/colour/points per line
  } cases[] = {
      {{}, "MA", ""},
      {{{"p1", 5}, {"p3", 20}}, "MA", "MA5 #f59e0b 96;MA20 #a855f7 81;"},
      {{{"p1", 5.9}}, "MA", "MA5 #f59e0b 96;"},
      {{{"p1", 0.5}, {"p2", -5}, {"p4", 0.99}}, "MA", ""},
      {{{"p1", 500}}, "MA", "MA500 #f59e0b 0;"},
      {{{"p4", 1e30}}, "MA", "MA18446744073709551615 #ec4899 0;"},
      {{{"p2", 500}}, "EMA", "EMA500 #f97316 100;"},
      {{{"p1", 3}, {"p3", 1.2}, {"p4", 9}}, "EMA", "EMA3 #06b6d4 100;EMA1 #8b5cf6 100;"},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const auto& s : run_kind(c.kind, bars, c.params))
      got += s.label + " " + s.color + " " + std::to_string(s.data.size()) + ";";
    EXPECT_EQ(got, c.want);
  }
  // Keys that are not set leave no gap, so the line for p2 is series 0.
  const SeriesList e = run_kind("EMA", bars, {{"p2", 500}});
  EXPECT_EQ(e[0].data[0].value, round4(bars[0].close));
}

TEST(MovingAverages, BoundsAndSeeds) {
  const CandleList bars = bars_from_closes(closes_up_to(40));
  // HMA(1) runs as HMA(2): 2 * close - (previous close + 2 * close) / 3, from bar 1.
  const SeriesList h = run_kind("HMA", bars, {{"period", 1}});
  EXPECT_EQ(h[0].label, "HMA(2)");
  // A window of two loses only the first bar, so point i - 1 belongs to bar i.
  ASSERT_EQ(h[0].data.size(), 39u);
  for (std::size_t i = 1; i < bars.size(); ++i) {
    const double c = bars[i].close, pc = bars[i - 1].close;
    EXPECT_NEAR(h[0].data[i - 1].value, 2 * c - (pc + 2 * c) / 3, 1e-4);
  }
  // At the first bar every nested average equals the close, so 2c - c and 3c - 3c + c both give
  // the close back.
  for (const char* kind : {"DEMA", "TEMA"}) EXPECT_EQ(run_kind(kind, bars)[0].data[0].value, round4(bars[0].close));
  // A sigma of 0 is raised to 0.1, so the Gaussian weights never divide by zero.
  expect_same(run_kind("ALMA", bars, {{"sigma", 0}}), run_kind("ALMA", bars, {{"sigma", 0.1}}));
  EXPECT_EQ(run_kind("ALMA", bars, {{"window", 1}})[0].label, "ALMA(2)");
  expect_same(run_kind("ALMA", bars, {{"window", 1}}), run_kind("ALMA", bars, {{"window", 2}}));
  // A slow length that is not above the fast one becomes fast + 1, here 11.
  expect_same(run_kind("KAMA", bars, {{"fast", 10}, {"slow", 5}}),
              run_kind("KAMA", bars, {{"fast", 10}, {"slow", 11}}));
  const SeriesList k = run_kind("KAMA", bars);
  // The default window of 10 changes needs bars 0 to 10. The line is seeded with bar 10's own
  // close, and ten bars give no point at all.
  EXPECT_EQ(k[0].data[0].time, bars[10].time);
  EXPECT_EQ(k[0].data[0].value, round4(bars[10].close));
  EXPECT_TRUE(run_kind("KAMA", bars_from_closes(closes_up_to(10)))[0].data.empty());
  // Flat prices have no movement to divide by in the efficiency ratio, yet the line must stay at
  // the price.
  for (double v : values(run_kind("KAMA", flat_bars(30, 7.25))[0])) EXPECT_EQ(v, 7.25);
}

TEST(MovingAverages, VolumeWeights) {
  CandleList bars = bars_from_closes(closes_up_to(30));
  for (auto& b : bars) b.volume = 0;
  // A tiny volume among zeros must not take over. Weighted by raw volume, the VWMA windows ending
  // at bars 19 to 22 would equal bar 3's close; the plain average is expected instead, and VWAP
  // likewise stays the running mean of the typical price.
  bars[3].volume = 0.5;
  expect_same(run_kind("VWMA", bars), run_kind("MA", bars, {{"p1", 20}}));
  const SeriesList vwap = run_kind("VWAP", bars);
  double sum = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    sum += (bars[i].high + bars[i].low + bars[i].close) / 3;
    EXPECT_NEAR(vwap[0].data[i].value, sum / static_cast<double>(i + 1), 1e-4);
  }
  bars[5].close = kNaN;
  EXPECT_EQ(run_kind("VWAP", bars)[0].data.size(), 5u);  // a NaN price ends the line
}

TEST(Bands, ShortHistoryAndDegenerateWindows) {
  // One bar short of the default period of 20.
  const CandleList few = bars_from_closes(closes_up_to(19));
  for (const char* kind : {"BOLL", "DC", "ENVELOPE", "STDDEV", "BBW"})
    for (const auto& s : run_kind(kind, few)) EXPECT_TRUE(s.data.empty()) << kind;
  // The middle line is an exponential average that starts at bar 0; only the bands wait for the
  // range to fill its window.
  const SeriesList kc = run_kind("KC", few);
  EXPECT_TRUE(kc[0].data.empty());
  EXPECT_EQ(kc[1].data.size(), 19u);
  EXPECT_TRUE(kc[2].data.empty());
  for (const auto& s : run_kind("BOLL", bars_from_closes(closes_up_to(20)))) {
    ASSERT_EQ(s.data.size(), 1u);
    EXPECT_EQ(s.data[0].time, 1000 + 19 * 60);
  }

  const CandleList bars = bars_from_closes(closes_up_to(30));
  const SeriesList boll1 = run_kind("BOLL", bars, {{"period", 1}});
  // One close has no deviation, so the three lines coincide.
  for (const auto& s : boll1) EXPECT_EQ(values(s), values(boll1[1]));
  for (double v : values(run_kind("STDDEV", bars, {{"period", 1}})[0])) EXPECT_EQ(v, 0);
  for (double v : values(run_kind("BBW", bars, {{"period", 1}})[0])) EXPECT_EQ(v, 0);
  // %B divides by the band width, which is zero for a single bar, so the period is raised to 2.
  // LINREG gets the same minimum below, as a slope needs two points.
  EXPECT_EQ(run_kind("BBP", bars, {{"period", 1}})[0].label, "%B(2)");
  expect_same(run_kind("BBP", bars, {{"period", 1}}), run_kind("BBP", bars, {{"period", 2}}));
  EXPECT_EQ(run_kind("LINREG", bars, {{"period", 1}})[0].label, "LinReg(2)");
  // 14.6 is rounded to 15, not cut as MA's periods are. The first point falls on bar 14, which
  // leaves 16.
  EXPECT_EQ(run_kind("BOLL", bars, {{"period", 14.6}})[0].data.size(), 30u - 14);

  const CandleList flat = flat_bars(30, 4.5);
  const SeriesList fb = run_kind("BOLL", flat);
  for (const auto& s : fb) EXPECT_EQ(values(s), std::vector<double>(11, 4.5));
  for (double v : values(run_kind("BBW", flat)[0])) EXPECT_EQ(v, 0);
  // Zero band width leaves %B undefined, so those bars get no point, whereas BBW can still answer
  // 0.
  EXPECT_TRUE(run_kind("BBP", flat)[0].data.empty());
  for (double v : values(run_kind("LINREG", flat)[0])) EXPECT_EQ(v, 4.5);
}

TEST(Bands, EnvelopeChannelAndRegressionShapes) {
  const CandleList bars = bars_from_closes(closes_up_to(40));
  const SeriesList env0 = run_kind("ENVELOPE", bars, {{"percent", 0}});
  EXPECT_EQ(values(env0[0]), values(env0[1]));
  EXPECT_EQ(values(env0[2]), values(env0[1]));
  const SeriesList env = run_kind("ENVELOPE", bars);
  for (std::size_t i = 0; i < env[1].data.size(); ++i) {
    // Without a percent given, the envelope lies 5 percent either side of the average.
    EXPECT_NEAR(env[0].data[i].value, env[1].data[i].value * 1.05, 1e-4);
    EXPECT_NEAR(env[2].data[i].value, env[1].data[i].value * 0.95, 1e-4);
  }
  const SeriesList dc = run_kind("DC", bars);
  for (std::size_t i = 0; i < dc[1].data.size(); ++i)
    EXPECT_NEAR(dc[1].data[i].value, (dc[0].data[i].value + dc[2].data[i].value) / 2, 1e-4);
  std::vector<double> line;
  for (int i = 0; i < 40; ++i) line.push_back(3 + 0.25 * i);
  const CandleList steady = bars_from_closes(line);
  const SeriesList lr = run_kind("LINREG", steady);
  // A window of 25 over 40 bars leaves 16 points, the first at bar 24. A least-squares fit through
  // points on a straight line ends on that line, so each value equals its bar's close.
  ASSERT_EQ(lr[0].data.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(lr[0].data[i].value, line[24 + i], 1e-9);
}

TEST(Structure, SarStartsReversesAndNeedsTwoBars) {
  // The list itself is empty here, not a series without points.
  EXPECT_TRUE(run_kind("SAR", bars_from_closes({5})).empty());
  // Equal first closes start long: sar = low0 = 4, ep = high1 = 6, candidate 4.04.
  CandleList two = bars_from_closes({5, 5});
  const double cand = 4 + 0.02 * (6 - 4);
  // A low under the candidate reverses the trend and puts the dot at the extreme point, 6. A low
  // exactly on the candidate, 4.04, does not count as a break, which the cases 1e-9 to either side
  // pin down.
  const struct { double low1, value; } cases[] = {{4, 6}, {cand - 1e-9, 6}, {cand, cand}, {cand + 1e-9, cand}};
  for (const auto& c : cases) {
    two[1].low = c.low1;
    const SeriesList s = run_kind("SAR", two);
    ASSERT_EQ(s[0].data.size(), 1u);
    EXPECT_DOUBLE_EQ(s[0].data[0].value, c.value) << c.low1;  // ep on a reversal, else the candidate
  }
}

TEST(Structure, SupertrendSidesAndFlip) {
  EXPECT_TRUE(run_kind("SUPERTREND", bars_from_closes(closes_up_to(9)))[0].data.empty());
  std::vector<double> c(12, 10.0);
  // This bar has high 3 and low 1 after a close of 10, so its true range is 10 - 1 = 9, and its
  // close of 2 is under the lower band at 8.
  c.push_back(2);  // falls through the lower band
  const CandleList bars = bars_from_closes(c);
  // With a period of 3 the first value is at bar 2, so bars 2 to 11 make the ten long points. Bar
  // 12 appears in the short series alone, never in both.
  const SeriesList s = run_kind("SUPERTREND", bars, {{"period", 3}, {"mult", 1}});
  // True range 2 throughout (until the fall): lower band 10 - 2, upper 10 + 2.
  ASSERT_EQ(s[0].data.size(), 10u);
  for (const auto& p : s[0].data) EXPECT_DOUBLE_EQ(p.value, 8);
  ASSERT_EQ(s[1].data.size(), 1u);
  EXPECT_EQ(s[1].data[0].time, bars.back().time);
  // The flip bar's upper band: mid 2 plus the Wilder-smoothed true range (9 on this bar).
  EXPECT_DOUBLE_EQ(s[1].data[0].value, 2 + (2 * (1 - 1.0 / 3) + 9 * (1.0 / 3)));  // unrounded
}

TEST(Structure, IchimokuPivotZigzagFibTrend) {
  const CandleList bars = bars_from_closes(closes_up_to(30));
  const SeriesList ich = run_kind("ICHIMOKU", bars);
  // Windows of 9 and 26 bars fill at bars 8 and 25, and the third line needs both of them. The
  // fourth needs 52 bars and stays empty on 30.
  const std::size_t first[] = {8, 25, 25};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(point_bars(ich[k], bars).front(), first[k]);
  EXPECT_TRUE(ich[3].data.empty());

  // A lookback longer than the history shrinks to all 30 bars, and each level is drawn flat across
  // them.
  const SeriesList piv = run_kind("PIVOT", bars, {{"lookback", 50}});
  double hh = -1e9, ll = 1e9;
  for (const auto& b : bars) hh = std::max(hh, b.high), ll = std::min(ll, b.low);
  const double p = (hh + ll + bars.back().close) / 3;
  const double want[] = {p + (hh - ll), 2 * p - ll, p, 2 * p - hh, p - (hh - ll)};
  // Exact equality works because these levels are not rounded, so the formulas above have to keep
  // the order of arithmetic the kind uses.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(values(piv[k]), std::vector<double>(30, want[k])) << piv[k].label;

  std::vector<double> rising;
  for (int i = 0; i < 20; ++i) rising.push_back(10 + i);
  const CandleList up = bars_from_closes(rising);
  const SeriesList zz = run_kind("ZIGZAG", up);
  ASSERT_EQ(zz[0].data.size(), 2u);
  EXPECT_EQ(zz[0].data[0].value, 10);
  // The last leg is still open and ends at its extreme so far: the last close is 29, its high 30.
  EXPECT_EQ(zz[0].data[1].value, 30);  // highest high, at the last bar
  EXPECT_EQ(zz[0].data[1].time, up.back().time);
  // A new extreme whose low lies far below it confirms nothing on that bar.
  CandleList spike = bars_from_closes({10, 10, 10});
  spike[1].high = 20;
  spike[1].low = 1;
  const SeriesList zs = run_kind("ZIGZAG", spike);
  ASSERT_EQ(zs[0].data.size(), 3u);
  EXPECT_EQ(zs[0].data[1].value, 20);
  // The fall is confirmed one bar later, by the low of 10 - 1 = 9, and not by the spike's own low
  // of 1.
  EXPECT_EQ(zs[0].data[2].value, 9);
  EXPECT_EQ(run_kind("ZIGZAG", bars_from_closes({7}))[0].data.size(), 1u);  // no repeated time

  const SeriesList fib = run_kind("AUTO_FIB", bars, {{"lookback", 10}});
  const auto [fh, fl] =
      std::pair{std::max_element(bars.end() - 10, bars.end(), [](auto& a, auto& b) { return a.high < b.high; })->high,
                std::min_element(bars.end() - 10, bars.end(), [](auto& a, auto& b) { return a.low < b.low; })->low};
  // Each level is a flat segment given by its two ends, the first and last bar of the lookback.
  // Series 3 is the 0.5 level, halfway between the window's extremes.
  ASSERT_EQ(fib[3].data.size(), 2u);
  EXPECT_EQ(fib[3].data[0].time, bars[20].time);
  EXPECT_EQ(fib[3].data[1].time, bars[29].time);
  EXPECT_DOUBLE_EQ(fib[3].data[0].value, fh - 0.5 * (fh - fl));
  EXPECT_EQ(run_kind("AUTO_FIB", bars_from_closes({7}))[0].data.size(), 1u);

  EXPECT_TRUE(run_kind("AUTO_TREND", bars_from_closes(closes_up_to(5))).empty());
  // The lookback counts, not the history: five bars are too few even when 30 exist.
  EXPECT_TRUE(run_kind("AUTO_TREND", bars, {{"lookback", 5}}).empty());
  // Halves of 3 and 4 bars; ties: the later high, the earlier low.
  CandleList seven = bars_from_closes({5, 5, 5, 5, 5, 5, 5});
  // The first half is bars 0 to 2 and has equal highs at 0 and 2; the second is bars 3 to 6 with
  // equal lows at 3 and 5. The resistance line must therefore start at bar 2 and the support
  // line's second point fall on bar 3.
  seven[0].high = seven[2].high = 9;
  seven[3].low = seven[5].low = 1;
  const SeriesList tr = run_kind("AUTO_TREND", seven);
  ASSERT_EQ(tr.size(), 2u);
  EXPECT_EQ(tr[0].data[0].time, seven[2].time);
  EXPECT_EQ(tr[0].data[1].time, seven[6].time);  // equal highs of 6 in the second half: the later
  EXPECT_EQ(tr[1].data[0].time, seven[0].time);  // equal lows of 4 in the first half: the earlier
  EXPECT_EQ(tr[1].data[1].time, seven[3].time);
  EXPECT_EQ(tr[1].data[1].value, 1);
}
