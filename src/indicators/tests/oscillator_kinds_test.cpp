// Oscillators, histograms, volume and squeeze kinds: the worked cases of each kind.

#include <gtest/gtest.h>

#include "indicators/series.hpp"
#include "indicators/squeeze_volatility.hpp"
#include "indicators/tests/kind_test_support.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

std::vector<std::string> colors(const IndicatorSeries& s) {
  std::vector<std::string> c;
  for (const auto& p : s.data) c.emplace_back(s.point_color(p).value_or("none"));
  return c;
}

CandleList steady(std::size_t n, double start, double step) {
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) c.push_back(start + step * static_cast<double>(i));
  return bars_from_closes(c);
}

}  // namespace

// Kinds whose every value on these bars is one number, from a given bar on.
TEST(Oscillators, ConstantAnswers) {
  const CandleList flat = flat_bars(40, 8);
  CandleList flat_range = bars_from_closes(std::vector<double>(40, 8));  // high 9, low 7
  const CandleList rising = steady(40, 10, 0.5);
  CandleList closing_high = rising;
  for (auto& b : closing_high) b.high = b.close;
  const struct {
    std::string what, kind;
    CandleList bars;
    IndicatorParams params;
    std::size_t series, first;
    double value;
  } cases[] = {
      {"STOCH %K on high = low", "STOCH", flat, {}, 0, 15, 50},
      {"STOCH %D on high = low", "STOCH", flat, {}, 1, 17, 50},
      {"WILLR on a flat window", "WILLR", flat, {}, 0, 13, -50},
      {"WILLR at the window's high", "WILLR", closing_high, {}, 0, 13, 0},
      {"KDJ K on flat prices", "KDJ", flat, {}, 0, 8, 50},
      {"KDJ J on flat prices", "KDJ", flat, {}, 2, 8, 50},
      {"RSI rising", "RSI", rising, {}, 0, 14, 100},
      {"RSI flat", "RSI", flat, {}, 0, 14, 50},
      {"PSY rising", "PSY", rising, {}, 0, 12, 100},
      {"PSY flat", "PSY", flat, {}, 0, 12, 0},
      {"PSYMA starts ma - 1 later", "PSY", rising, {}, 1, 17, 100},
      {"TRIX flat", "TRIX", flat, {}, 0, 1, 0},
      {"MOM rising", "MOM", rising, {}, 0, 10, 5},
      {"MACD HIST flat", "MACD", flat, {}, 0, 0, 0},
      {"MACD DEA flat", "MACD", flat, {}, 2, 0, 0},
      {"PPO flat", "PPO", flat, {}, 1, 0, 0},
      {"PPO Hist flat", "PPO", flat, {}, 0, 0, 0},
      {"MFI rising", "MFI", rising, {}, 0, 14, 100},
      {"MFI flat", "MFI", flat, {}, 0, 14, 100},
      {"VR flat closes", "VR", flat_range, {}, 0, 26, 100},
      {"CCI needs a deviation", "CCI", flat, {}, 0, 40, 0},
      {"ADX flat: no true range", "ADX", flat, {}, 0, 40, 0},
      {"+DI flat", "ADX", flat, {}, 1, 40, 0},
      {"BBP flat", "BBP", flat, {}, 0, 40, 0},
      {"ROC from bar period", "ROC", rising, {}, 0, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SeriesList s = run_kind(c.kind, c.bars, c.params);
    ASSERT_LT(c.series, s.size());
    const auto at = point_bars(s[c.series], c.bars);
    ASSERT_EQ(at.size(), c.bars.size() - std::min(c.first, c.bars.size()));
    if (at.empty()) continue;
    EXPECT_EQ(at.front(), c.first);
    if (c.kind == "ROC") continue;  // the count is the point
    for (double v : values(s[c.series])) EXPECT_EQ(v, c.value);
  }
  // KDJ smoothing factors: below 1 behaves as 1 (K = rsv), 2.5 is used as it is.
  const CandleList bars = fixture();
  EXPECT_EQ(values(run_kind("KDJ", bars, {{"m1", 0.5}})[0]), values(run_kind("KDJ", bars, {{"m1", 1}})[0]));
  EXPECT_NE(values(run_kind("KDJ", bars, {{"m1", 2.5}})[0]), values(run_kind("KDJ", bars, {{"m1", 3}})[0]));
  EXPECT_NE(values(run_kind("KDJ", bars, {{"m1", 2.5}})[0]), values(run_kind("KDJ", bars, {{"m1", 2}})[0]));
  EXPECT_EQ(run_kind("BIAS", bars, {{"p1", 5}})[0].label, "BIAS5");
  for (double v : values(run_kind("UO", bars)[0])) EXPECT_TRUE(v >= 0 && v <= 100) << v;
}

TEST(Oscillators, WindowEdgesAndGuards) {
  const CandleList ten = steady(10, 1, 1);
  for (const char* kind : {"MOM", "ROC"}) EXPECT_TRUE(run_kind(kind, ten, {{"period", 10}})[0].data.empty());
  EXPECT_TRUE(run_kind("RSI", ten, {{"period", 10}})[0].data.empty());
  CandleList zero = bars_from_closes({0, 1, 2, 0, 4, 5});
  const auto roc = point_bars(run_kind("ROC", zero, {{"period", 1}})[0], zero);
  EXPECT_EQ(roc, (std::vector<std::size_t>{2, 3, 5}));  // bars after a zero close are skipped
  CandleList low_close = bars_from_closes(std::vector<double>(20, 5));
  low_close.back().close = low_close.back().low;
  EXPECT_EQ(run_kind("WILLR", low_close)[0].data.back().value, -100);
}

TEST(Histograms, ColoursAndSignals) {
  const CandleList one = bars_from_closes({3});
  for (const auto& s : run_kind("MACD", one)) EXPECT_EQ(s.data.size(), 1u);
  for (const auto& s : run_kind("PPO", one)) EXPECT_EQ(s.data.size(), 1u);
  EXPECT_EQ(colors(run_kind("MACD", one)[0]), std::vector<std::string>{"#089981bb"});
  EXPECT_TRUE(run_kind("PPO", bars_from_closes({0}))[0].data.empty());

  const CandleList bars = fixture();
  const SeriesList macd = run_kind("MACD", bars);
  for (std::size_t i = 0; i < macd[0].data.size(); ++i) {
    const double h = macd[0].data[i].value;
    EXPECT_EQ(*macd[0].point_color(macd[0].data[i]), h >= 0 ? "#089981bb" : "#f23645bb");
    EXPECT_NEAR(h, (macd[1].data[i].value - macd[2].data[i].value) * 2, 3e-4);  // three roundings
  }
  const auto ppo = [&](double fast, double slow) {
    return values(run_kind("PPO", bars, {{"fast", fast}, {"slow", slow}})[1]);
  };
  EXPECT_EQ(ppo(12, 5), ppo(12, 13));
  EXPECT_EQ(ppo(12, 12), ppo(12, 13));
  EXPECT_NE(ppo(12, 14), ppo(12, 13));

  const CandleList forty(bars.begin(), bars.begin() + 40);
  const SeriesList ao = run_kind("AO", forty);
  ASSERT_EQ(point_bars(ao[0], forty).front(), 33u);
  EXPECT_EQ(colors(ao[0])[0], "#f23645bb");  // no previous value to compare with
  EXPECT_TRUE(run_kind("AO", CandleList(bars.begin(), bars.begin() + 33))[0].data.empty());
  const SeriesList ao_flat = run_kind("AO", flat_bars(40, 2), {{"fast", 1}, {"slow", 1}});
  EXPECT_EQ(colors(ao_flat[0]), std::vector<std::string>(40, "#089981bb"));  // equal to previous: up
}

TEST(Volume, SingleBarAndSpecialCases) {
  CandleList one = bars_from_closes({5});
  one[0].volume = 1234.56789;
  const struct {
    std::string kind;
    IndicatorParams params;
    std::vector<std::size_t> points;  // per series
  } cases[] = {
      {"VOL", {}, {1}},
      {"OBV", {}, {1}},
      {"AD", {}, {1}},
      {"VOL_24H", {}, {0}},
      {"VOL_24H", {{"bars", 1}}, {1}},
      {"CMF", {}, {0}},
      {"CMF", {{"period", 1}}, {1}},
      {"MFI", {}, {0}},
      {"VR", {}, {0, 0}},
      {"AROON", {}, {0, 0}},
      {"CHOP", {}, {0}},
      {"ADX", {{"period", 1}}, {0, 1, 1}},
  };
  for (const auto& c : cases) {
    const SeriesList s = run_kind(c.kind, one, c.params);
    ASSERT_EQ(s.size(), c.points.size()) << c.kind;
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k].data.size(), c.points[k]) << c.kind << " " << k;
  }
  EXPECT_EQ(run_kind("OBV", one)[0].data[0].value, 0);
  EXPECT_EQ(run_kind("ADX", one, {{"period", 1}})[1].data[0].value, 0);
  const SeriesList vol = run_kind("VOL", one);
  EXPECT_EQ(vol[0].data[0].value, 1234.56789);                       // as stored, not rounded
  EXPECT_EQ(colors(vol[0]), std::vector<std::string>{"#08998199"});  // close == open
  one[0].close = 4;
  EXPECT_EQ(colors(run_kind("VOL", one)[0]), std::vector<std::string>{"#f2364599"});

  CandleList bars(fixture().begin(), fixture().begin() + 60);
  bars[40].volume = kNaN;
  EXPECT_EQ(point_bars(run_kind("VOL_24H", bars)[0], bars).back(), 39u);
  for (auto& b : bars) b.volume = 0;
  EXPECT_TRUE(run_kind("VR", bars)[0].data.empty());
  EXPECT_TRUE(run_kind("CMF", bars)[0].data.empty());
  EXPECT_EQ(run_kind("CHOP", bars, {{"period", 1}})[0].label, "CHOP(2)");

  // Aroon: of two equal highs the later counts; 100 when the extreme is the current bar.
  CandleList ar = bars_from_closes({5, 5, 5, 5, 5});
  ar[1].high = ar[3].high = 9;
  const SeriesList aroon = run_kind("AROON", ar, {{"period", 4}});
  EXPECT_EQ(values(aroon[0]), std::vector<double>{75});
  EXPECT_EQ(values(aroon[1]), std::vector<double>{100});
  ar[0].high = kNaN;  // a NaN at the window's first bar stays picked
  EXPECT_EQ(values(run_kind("AROON", ar, {{"period", 4}})[0]), std::vector<double>{0});
}

TEST(Squeeze, HistogramAndDotColours) {
  std::vector<Candle> bars(4);
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i].time = static_cast<std::int64_t>(i);
  const double N = kNaN;
  const struct {
    Values momentum;
    std::vector<int> colors;
  } cases[] = {
      {{1}, {0}},
      {{-1}, {2}},
      {{0}, {3}},
      {{2, 1, 1, 3}, {0, 1, 1, 0}},      // falling or equal above zero: 1
      {{-2, -1, -1, -3}, {2, 3, 3, 2}},  // rising or equal at or below zero: 3
      {{-1, 0, 0, 1}, {2, 3, 3, 0}},
      {{N, 0.5, N, -0.5}, {0, 2}},  // a missing predecessor compares with 0
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    for (const auto& p : points_of(sqzmom_histogram_bars(c.momentum, PriceColumns(bars).shared_times)))
      got.push_back(p.color);
    EXPECT_EQ(got, c.colors);
  }
  SqueezeInputs s{{10, 10, 10, N}, {1, 3, 2, 1}, {10, 10, 10, 10}, {2, 2, 2, 2}, {}};
  std::vector<int> dots;
  for (const auto& p : points_of(squeeze_dot_bars(s, 1, PriceColumns(bars).shared_times))) {
    dots.push_back(p.color);
    EXPECT_EQ(p.value, 0);
  }
  EXPECT_EQ(dots, (std::vector<int>{0, 1, 2}));  // inside, outside, edges equal; bar 3 missing
  EXPECT_EQ(kSqueezeDotColors[0], "#131722");

  const CandleList fx = fixture();
  const SeriesList few = run_kind("SQZMOM", CandleList(fx.begin(), fx.begin() + 19));
  EXPECT_TRUE(few[0].data.empty());
  EXPECT_TRUE(few[1].data.empty());
  EXPECT_EQ(values(run_kind("SQZMOM", fx, {{"bbLen", 1}, {"kcLen", 1}})[0]),
            values(run_kind("SQZMOM", fx, {{"bbLen", 2}, {"kcLen", 2}})[0]));
}

TEST(Squeeze, VixFixBand) {
  const CandleList bars = fixture();
  const SeriesList v = run_kind("VIX_FIX", bars);
  const auto at = point_bars(v[0], bars);
  ASSERT_EQ(at.front(), 21u);
  const auto c = colors(v[0]);
  // Grey until 20 WVF values exist for the band (bars 21 ... 39).
  for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(c[i], "#787b86") << i;
  EXPECT_NE(std::count(c.begin(), c.end(), "#22c55e"), 0);
  CandleList gap(bars.begin(), bars.begin() + 60);
  for (std::size_t i = 30; i < 52; ++i) gap[i].close = kNaN;  // one whole window of NaN closes
  const auto gat = point_bars(run_kind("VIX_FIX", gap)[0], gap);
  EXPECT_EQ(std::count(gat.begin(), gat.end(), 51u), 0);
  EXPECT_EQ(std::count(gat.begin(), gat.end(), 50u), 1);
}

// Windows that are flat in exact arithmetic give the flat answer, though rounding leaves
// a residue: CCI's carried average of 1, 0.3, 0.3 is 0.30000000000000004 at the last bar
// (the mean deviation 5.6e-17 is not 0), and an RSI that stays flat wobbles in its last
// bits. The flat rules hold within 1e-10 of the window's largest magnitude.
TEST(Oscillators, FlatCciWindowsWithinRoundingNoise) {
  CandleList bars = flat_bars(3, 1);
  for (std::size_t i = 1; i < 3; ++i) bars[i].open = bars[i].high = bars[i].low = bars[i].close = 0.3;
  const SeriesList cci = run_kind("CCI", bars, {{"period", 2}});
  ASSERT_EQ(point_bars(cci[0], bars), std::vector<std::size_t>{1});
  EXPECT_NEAR(cci[0].data[0].value, -66.6667, 1e-9);
}

TEST(Oscillators, FlatRsiWindowsWithinRoundingNoise) {
  std::vector<double> closes = {10.00, 10.16, 9.87};
  closes.resize(15, 9.87);
  const CandleList rsi_bars = bars_from_closes(closes);
  const SeriesList k = run_kind("STOCH_RSI", rsi_bars, {{"rsiPeriod", 3}, {"stochPeriod", 2}, {"k", 1}, {"d", 1}});
  // The RSI is flat from bar 3 on, so every window of two from bar 4 on is flat.
  ASSERT_EQ(point_bars(k[0], rsi_bars).front(), 4u);
  for (const auto& p : k[0].data) EXPECT_EQ(p.value, 50) << p.time;
  // A window that really moves keeps its answer.
  closes.push_back(9.9);
  const SeriesList moved =
      run_kind("STOCH_RSI", bars_from_closes(closes), {{"rsiPeriod", 3}, {"stochPeriod", 2}, {"k", 1}, {"d", 1}});
  EXPECT_EQ(moved[0].data.back().value, 100);
}
