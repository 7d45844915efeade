// Every kind: its series (labels, colours, styles, widths), where its values start at
// the default parameters, and how it copes with degenerate bars and parameters.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/tests/kind_test_support.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

// Holds one table row per indicator kind and runs three tests over that table. The first compares
// the row names with the registry, so a kind added on one side alone fails. The second runs each
// kind on the 320-bar fixture at its defaults and checks the look of its series and the bar where
// each one starts. The third feeds each kind five sets of bars, each with five extreme values for
// its parameters, and checks what must hold whatever the input: series count, time order, finite
// values, colour indices and parseable JSON. Adding a kind therefore takes a row here and a higher
// count in the first test.
constexpr int kUnchecked = -2;  // where the first point depends on the data

// Entries of `first_bar` follow the order of the series in `series`. KC's {19, 0, 19} means its
// middle line starts at once while both bands wait for bar 19.
struct KindCase {
  std::string kind;
  // Read by the degenerate-input test alone. A key left out here is never driven to extreme
  // values, and no test reports the omission.
  std::vector<std::string> params;  // every parameter key of the kind
  std::string series;               // "label|color|style|width;..." at the defaults
  // kUnchecked skips the check for that series, whereas -1 asserts that it has no points.
  std::vector<int> first_bar;       // per series: bar of the first point on the fixture, -1 none
};

// MA and EMA have no defaults: they are shown with p1 ... set.
const IndicatorParams kMaParams = {{"p1", 5}, {"p2", 10}, {"p3", 20}, {"p4", 60}};
const IndicatorParams kEmaParams = {{"p1", 12}, {"p2", 26}, {"p3", 50}};

// The table is built on the first call and returned by reference, so the tests share one copy that
// lives until the program ends.
const std::vector<KindCase>& kind_cases() {
  static const std::vector<KindCase> cases = {
      {"MA",
       {"p1", "p2", "p3", "p4"},
       "MA5|#f59e0b|line|1;MA10|#2962ff|line|1;MA20|#a855f7|line|1;MA60|#ec4899|line|1",
       {4, 9, 19, 59}},
      {"EMA", {"p1", "p2", "p3"}, "EMA12|#06b6d4|line|1;EMA26|#f97316|line|1;EMA50|#8b5cf6|line|1", {0, 0, 0}},
      {"WMA", {"period"}, "WMA(20)|#38bdf8|line|2", {19}},
      {"HMA", {"period"}, "HMA(20)|#a855f7|line|2", {22}},
      {"SMMA", {"period"}, "SMMA(14)|#2962ff|line|2", {13}},
      {"DEMA", {"period"}, "DEMA(20)|#f59e0b|line|2", {0}},
      {"TEMA", {"period"}, "TEMA(20)|#ec4899|line|2", {0}},
      {"ALMA", {"window", "offset", "sigma"}, "ALMA(9)|#06b6d4|line|2", {8}},
      {"KAMA", {"period", "fast", "slow"}, "KAMA(10)|#06b6d4|line|2", {10}},
      {"VWMA", {"period"}, "VWMA(20)|#22c55e|line|2", {19}},
      {"VWAP", {}, "VWAP|#a855f7|line|2", {0}},
      {"BOLL", {"period", "mult"}, "UP|#2962ff|line|1;MID|#f59e0b|line|1;DN|#2962ff|line|1", {19, 19, 19}},
      {"KC", {"period", "mult"}, "KC上轨|#38bdf8|line|1;KC中轨|#f59e0b|line|1;KC下轨|#38bdf8|line|1", {19, 0, 19}},
      {"DC", {"period"}, "DC上轨|#22c55e|line|1;DC中轨|#94a3b8|line|1;DC下轨|#ef4444|line|1", {19, 19, 19}},
      {"ENVELOPE", {"period", "percent"}, "UPPER|#f59e0b|line|1;ENE|#2962ff|line|1;LOWER|#089981|line|1", {19, 19, 19}},
      {"BBW", {"period", "mult"}, "BBW(20)|#06b6d4|line|2", {19}},
      {"BBP", {"period", "mult"}, "%B(20)|#2962ff|line|2", {19}},
      {"STDDEV", {"period"}, "StdDev(20)|#ef4444|line|2", {19}},
      {"LINREG", {"period"}, "LinReg(25)|#ec4899|line|2", {24}},
      {"RSI", {"period"}, "RSI(14)|#a855f7|line|2", {14}},
      {"STOCH", {"k", "smooth", "d"}, "%K|#2962ff|line|1;%D|#f59e0b|line|1", {15, 17}},
      {"STOCH_RSI",
       {"rsiPeriod", "stochPeriod", "k", "d"},
       "StochRSI K|#2962ff|line|1;StochRSI D|#f59e0b|line|1",
       {29, 31}},
      {"KDJ", {"n", "m1", "m2"}, "K|#2962ff|line|1;D|#f59e0b|line|1;J|#a855f7|line|1", {8, 8, 8}},
      {"WILLR", {"period"}, "WR(14)|#ec4899|line|2", {13}},
      {"CCI", {"period"}, "CCI(20)|#38bdf8|line|2", {19}},
      {"MOM", {"period"}, "MOM(10)|#2962ff|line|2", {10}},
      {"ROC", {"period"}, "ROC(12)|#22c55e|line|2", {12}},
      {"BIAS", {"p1", "p2", "p3"}, "BIAS6|#f59e0b|line|1;BIAS12|#2962ff|line|1;BIAS24|#a855f7|line|1", {5, 11, 23}},
      {"PSY", {"period", "ma"}, "PSY(12)|#2962ff|line|2;PSYMA(6)|#f59e0b|line|1", {12, 17}},
      {"UO", {"p1", "p2", "p3"}, "UO(7,14,28)|#a855f7|line|2", {28}},
      {"TRIX", {"period"}, "TRIX(15)|#a855f7|line|2", {1}},
      {"MACD", {"fast", "slow", "signal"}, "HIST|#089981|histogram|1;DIF|#2962ff|line|1;DEA|#f59e0b|line|1", {0, 0, 0}},
      {"PPO",
       {"fast", "slow", "signal"},
       "Hist|#089981|histogram|1;PPO|#2962ff|line|2;Signal|#f59e0b|line|1",
       {0, 0, 0}},
      {"AO", {"fast", "slow"}, "AO|#089981|histogram|1", {33}},
      {"VOL", {}, "VOL|#089981|histogram|1", {0}},
      {"VOL_24H", {"bars"}, "滚动成交量|#38bdf8|line|2", {23}},
      {"OBV", {}, "OBV|#a855f7|line|2", {0}},
      {"AD", {}, "A/D|#06b6d4|line|2", {0}},
      {"CMF", {"period"}, "CMF(20)|#22c55e|line|2", {19}},
      {"MFI", {"period"}, "MFI(14)|#f59e0b|line|2", {14}},
      {"VR", {"period", "ma"}, "VR(26)|#06b6d4|line|2;MAVR(6)|#f59e0b|line|1", {26, 31}},
      {"ADX", {"period"}, "ADX|#f59e0b|line|2;+DI|#089981|line|1;-DI|#f23645|line|1", {26, 13, 13}},
      {"AROON", {"period"}, "Aroon Up|#089981|line|1;Aroon Down|#f23645|line|1", {14, 14}},
      {"ATR", {"period"}, "ATR(14)|#ef4444|line|2", {13}},
      {"CHOP", {"period"}, "CHOP(14)|#f59e0b|line|2", {13}},
      {"SQZMOM", {"bbLen", "kcLen", "mult"}, "SQZMOM|#22c55e|histogram|2;Squeeze|#787b86|line|1", {38, 19}},
      {"VIX_FIX", {"lookback", "bbLen", "mult"}, "WVF|#22c55e|histogram|2", {21}},
      {"SAR", {"step", "max"}, "SAR|#f59e0b|dots|2", {1}},
      {"SUPERTREND", {"period", "mult"}, "ST多头|#089981|line|2;ST空头|#f23645|line|2", {kUnchecked, kUnchecked}},
      {"ICHIMOKU",
       {"tenkan", "kijun", "senkouB"},
       "转换线|#2962ff|line|1;基准线|#ef4444|line|1;先行带A|#22c55e|line|1;先行带B|#f97316|line|1",
       {8, 25, 25, 51}},
      {"PIVOT",
       {"lookback"},
       "R2|#ef4444|line|1;R1|#f97316|line|1;P|#f59e0b|line|2;S1|#22c55e|line|1;S2|#06b6d4|line|1",
       {300, 300, 300, 300, 300}},
      {"ZIGZAG", {"deviation"}, "ZigZag|#f59e0b|line|2", {0}},
      {"AUTO_FIB",
       {"lookback"},
       "Fib 0|#787b86|line|1;Fib 0.236|#ef4444|line|1;Fib 0.382|#f59e0b|line|1;Fib 0.5|#22c55e|line|1;Fib 0.618|#2962ff|line|1;Fib 0.786|#a855f7|line|1;Fib 1|#787b86|line|1",
       {200, 200, 200, 200, 200, 200, 200}},
      {"AUTO_TREND", {"lookback"}, "阻力趋势|#f23645|line|2;支撑趋势|#089981|line|2", {kUnchecked, kUnchecked}},
  };
  return cases;
}

// An empty map leaves the choice of defaults to the kind itself. MA would then answer no series at
// all, so the two multi-line averages get explicit periods.
IndicatorParams default_params(const std::string& kind) {
  if (kind == "MA") return kMaParams;
  if (kind == "EMA") return kEmaParams;
  return {};
}

// Flattens the series into the table's notation, so one string comparison covers count, order,
// labels and styling. STOCH gives "%K|#2962ff|line|1;%D|#f59e0b|line|1": the separator goes before
// every series but the first, and the int conversion makes the width print as a number even if its
// type is character-sized.
std::string describe(const SeriesList& list) {
  std::ostringstream o;
  for (std::size_t i = 0; i < list.size(); ++i)
    o << (i ? ";" : "") << list[i].label << '|' << list[i].color << '|' << list[i].style << '|'
      << int(list[i].line_width);
  return o.str();
}

// Kinds whose points carry their values unrounded and unfiltered.
const std::set<std::string> kRawValueKinds = {"VOL", "SAR", "SUPERTREND", "PIVOT", "ZIGZAG", "AUTO_FIB", "AUTO_TREND"};
// Kinds that may answer fewer series than at the defaults.
const std::set<std::string> kShrinkingKinds = {"MA", "EMA", "SAR", "AUTO_TREND"};

}  // namespace

TEST(KindCatalog, CoversEveryRegisteredKind) {
  // Sets drop order and duplicates, so the comparison is about distinct names only.
  std::set<std::string> registered, tested;
  for (const auto& k : indicator_kinds()) registered.insert(std::string(k.name));
  for (const auto& c : kind_cases()) tested.insert(c.kind);
  // The fixed count catches what the set comparison can't: a kind removed from the registry and
  // the table together.
  EXPECT_EQ(registered.size(), 54u);
  EXPECT_EQ(registered, tested);
  // Lookup is exact: neither letter case nor surrounding spaces are forgiven.
  EXPECT_EQ(find_kind("wma"), nullptr);
  EXPECT_EQ(find_kind(" WMA"), nullptr);
  EXPECT_EQ(find_kind("WMA "), nullptr);
}

TEST(KindCatalog, SeriesAndWarmUpAtDefaults) {
  const CandleList bars = fixture();
  // Some expected starts count back from the end of the data, such as PIVOT's 300, which is 20
  // bars before the end. Another fixture length would shift them.
  ASSERT_EQ(bars.size(), 320u);
  for (const auto& c : kind_cases()) {
    SCOPED_TRACE(c.kind);
    const SeriesList s = run_kind(c.kind, bars, default_params(c.kind));
    EXPECT_EQ(describe(s), c.series);
    // Must stop the test here, since the loop below indexes `first_bar` by series number.
    ASSERT_EQ(s.size(), c.first_bar.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
      if (c.first_bar[k] == kUnchecked) continue;
      // A point whose time matches no bar comes back as bars.size(), here 320, so a wrong time
      // also shows up as a wrong first bar.
      const auto at = point_bars(s[k], bars);
      const int first = at.empty() ? -1 : static_cast<int>(at.front());
      EXPECT_EQ(first, c.first_bar[k]) << s[k].label;
    }
  }
}

TEST(KindCatalog, DegenerateBarsAndParameters) {
  const CandleList full = fixture();
  CandleList zero_volume(full.begin(), full.begin() + 60);
  for (auto& b : zero_volume) b.volume = 0;
  CandleList with_gap(full.begin(), full.begin() + 80);
  // Time stays valid while every price and the volume are NaN. With 40 bars before the gap and 39
  // after it, running sums and recursive averages meet it midway.
  with_gap[40].open = with_gap[40].high = with_gap[40].low = with_gap[40].close = with_gap[40].volume = kNaN;
  const std::pair<std::string, CandleList> inputs[] = {
      {"one bar", CandleList(full.begin(), full.begin() + 1)},
      {"flat", flat_bars(60, 12.5)},
      {"zero volume", zero_volume},
      {"NaN bar", with_gap},
      {"fixture", full},
  };
  // Zero, the smallest usable length, a fraction, a negative, and a number far beyond any integer
  // type. Converting 1e30 straight to an integer is undefined in C++, so a kind has to bound it
  // first.
  const double overrides[] = {0, 1, 2.5, -7, 1e30};
  for (const auto& c : kind_cases()) {
    // Counted once on the full fixture, so the check below demands that the number of series
    // depends on neither the bars nor the parameters.
    const std::size_t default_count = run_kind(c.kind, full, default_params(c.kind)).size();
    for (const auto& [name, bars] : inputs)
      for (const double v : overrides) {
        SCOPED_TRACE(c.kind + " on " + name + " with every parameter " + std::to_string(v));
        IndicatorParams params;
        // All keys get the same value at once, which also makes pairs such as fast and slow equal.
        // Kinds without keys simply run at their defaults.
        for (const auto& key : c.params) params[key] = v;
        const SeriesList s = run_kind(c.kind, bars, params);
        // The exempt kinds drop whole series: MA draws no line for a period below 1, and SAR
        // answers an empty list for a single bar.
        if (kShrinkingKinds.count(c.kind) == 0) {
          EXPECT_EQ(s.size(), default_count);
        }
        for (const auto& series : s) {
          // Strictly increasing, so a repeated time fails too. ZIGZAG and AUTO_FIB on one bar must
          // give one point there, not a start and an end at the same time.
          for (std::size_t i = 1; i < series.data.size(); ++i)
            ASSERT_LT(series.data[i - 1].time, series.data[i].time) << series.label;
          if (kRawValueKinds.count(c.kind) == 0) {
            for (const auto& p : series.data) ASSERT_TRUE(std::isfinite(p.value)) << series.label;
          }
          // The cast turns any negative index other than kNoPointColor into a huge number, so it
          // fails the range check as well.
          for (const auto& p : series.data)
            ASSERT_TRUE(p.color == kNoPointColor || static_cast<std::size_t>(p.color) < series.point_colors.size());
        }
        const IndicatorResult r{"id", c.kind, "pane", s};
        // With exceptions switched off, parse reports bad text as a discarded value. JSON has no
        // NaN literal, so this also makes sure that raw values from the NaN bar are written in a
        // form a parser accepts.
        EXPECT_FALSE(nlohmann::json::parse(write_indicator_results(std::span(&r, 1)), nullptr, false).is_discarded());
      }
  }
}
