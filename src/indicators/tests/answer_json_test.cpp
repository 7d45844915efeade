// The answer's number texts and the streamed answer against the plain one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "indicators/indicator_answer.hpp"
#include "indicators/indicator_columns.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/point_text.hpp"
#include "indicators/price_columns.hpp"
#include "indicators/series.hpp"
#include "indicators/simd.hpp"
#include "indicators/tests/kind_test_support.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

// Compares the bytes, since == would take -0.0 for 0.0, a difference the rounding tests must see.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Hand-picked values come first, followed by random ones from a fixed seed, so each run sees the
// same list and a caller that shortens it keeps the picked ones.
std::vector<double> awkward_values() {
  std::vector<double> v = {0.0,
                           -0.0,
                           1e-4,
                           -1e-4,
                           5e-5,
                           0.00015,
                           1.0,
                           3.0,
                           0.1,
                           0.2,
                           0.30000000000000004,
                           12.3456,
                           1.0313,
                           99999.9999,
                           1e11,
                           1e11 - 0.0001,
                           99999999999.9999,
                           1e15,
                           123456789.1234,
                           5e-324,
                           1e300,
                           -7.5,
                           10000.0,
                           0.5,
                           2.5e-5,
                           std::nextafter(12.3456, 13.0)};
  std::mt19937_64 g(7);
  for (int i = 0; i < 200000; ++i) {
    // k is a whole number from -10^12 to 10^12, so k / 10000 has at most four decimals: 123456
    // becomes 12.3456.
    const double k = static_cast<double>(static_cast<std::int64_t>(g() % 2000000000001) - 1000000000000);
    v.push_back(k / 10000.0);                                                                  // on the grid
    // The shift leaves 53 bits, which a double holds exactly. The exponent runs from -70 to 9,
    // which spreads the values from tiny fractions to whole numbers near 2^62.
    v.push_back(std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 80) - 70));  // anywhere
  }
  return v;
}

}  // namespace

TEST(AnswerJson, RoundingMatchesTheLibrary) {
  std::mt19937_64 g(3);
  // These are the places where adding 0.5 and cutting off goes wrong. 0.49999999999999994 is the
  // double just below 0.5, and its sum with 0.5 rounds up to 1. 4503599627370497 is 2^52 + 1,
  // where doubles lie 1 apart, so adding 0.5 would round to the next even number.
  std::vector<double> xs = {0.5,
                            -0.5,
                            1.5,
                            -1.5,
                            2.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            -0.3,
                            0.0,
                            -0.0,
                            4503599627370495.5,
                            4503599627370497.0,
                            1e300,
                            kInf,
                            -kInf};
  for (int i = 0; i < 300000; ++i) {
    double x;
    const std::uint64_t bits = g();
    // Random bits can form any kind of double: NaN, infinities and subnormal numbers included.
    std::memcpy(&x, &bits, sizeof x);
    xs.push_back(x);
    // Multiples of one half up to 5 million either way, so about every second one is a tie, which
    // has to go away from zero.
    xs.push_back(static_cast<double>(static_cast<std::int64_t>(g() % 20000001) - 10000000) / 2.0);
    xs.push_back(std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 80) - 60));
  }
  for (const double x : xs) {
    const double want = std::round(x), got = round_half_away(x);
    // A NaN result only has to be NaN, as its payload bits may differ between the two functions.
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
    else ASSERT_TRUE(same_bits(got, want)) << x << ": " << got << " vs " << want;
  }
  // Two, four and eight lanes at a time too.
  const auto lanes_at_a_time = [&]<class V>(V) {
    constexpr std::size_t W = simd::kWidth<V>;
    // The 16 listed values and 900000 random ones divide evenly by two, four and eight, so no tail
    // goes unchecked at any width.
    for (std::size_t i = 0; i + W <= xs.size(); i += W) {
      double got[W];
      simd::store(got, simd::round_half_away(simd::load(&xs[i], V{})));
      for (std::size_t l = 0; l < W; ++l) {
        const double want = std::round(xs[i + l]);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(got[l]));
        else ASSERT_TRUE(same_bits(got[l], want)) << xs[i + l] << ": " << got[l] << " vs " << want;
      }
    }
  };
  lanes_at_a_time(simd::V2{});
  lanes_at_a_time(simd::V4{});
  lanes_at_a_time(simd::V8{});
}

// Every point value is written exactly as write_double writes it, on the fast paths too.
TEST(AnswerJson, NumbersAreTheWriterTexts) {
  const std::vector<double> values = awkward_values();
  // Both settings of the flag must give the same text as the general writer. The expected answer
  // is put together by hand around json::write_double, so the comparison covers the field order
  // and the commas too.
  for (const bool rounded : {false, true}) {
    IndicatorResult r{"i", "K", "p", {}};
    r.series.push_back(empty_series("L", "#000000", "line", 1));
    r.series[0].rounded = rounded;
    std::string want =
        R"([{"id":"i","kind":"K","pane":"p","series":[{"label":"L","color":"#000000","style":"line","line_width":1,"data":[)";
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A rounded series only ever holds rounded values.
      const double v = rounded ? round_point_value(values[i]) : values[i];
      // The times start at -3, so negative times, zero and growing digit counts pass through the
      // time writer as well.
      r.series[0].data.push_back({static_cast<std::int64_t>(i) - 3, v, kNoPointColor});
      want += (i ? R"(,{"time":)" : R"({"time":)") + std::to_string(static_cast<std::int64_t>(i) - 3) + R"(,"value":)";
      json::write_double(want, v);
      want += '}';
    }
    want += "]}]}]";
    EXPECT_EQ(write_indicator_results(std::span(&r, 1)), want) << "rounded " << rounded;
  }
}

// A series held at its bars is written, in JSON and in columns, as its points held one by
// one are: gaps, the values each writer's fast paths take and leave, each column form.
TEST(AnswerJson, ValuesAtBarsAreWrittenAsTheirPoints) {
  const double N = kNaN;
  std::vector<double> awkward = awkward_values();
  // Keeps the picked values and enough random ones, as this list is written many times over: for
  // each instruction set, with and without colours, and in several forms.
  awkward.resize(60000);
  // The step of 37 is odd, so the index switches between odd and even, and the gaps alternate
  // between NaN and infinity: NaN at 5, infinity at 42, NaN at 79.
  for (std::size_t i = 5; i < awkward.size(); i += 37) awkward[i] = i % 2 ? N : kInf;
  std::vector<double> grid;  // whole ten-thousandths: ticks of 10^4
  // The product modulo 20001 scatters whole ticks between -10000 and 10000, so the values lie
  // within -1 and 1: i = 1 gives 7919 - 10000 = -2081, or -0.2081. One index in seven, starting at
  // 3, is a gap.
  for (int i = 0; i < 3000; ++i) grid.push_back((i % 7 == 3 ? N : (i * 7919 % 20001 - 10000) / 10000.0));
  // Each digit count of the whole part, each count of decimals kept, both signs, and the
  // edges of the short path's whole parts below 10000.
  std::vector<double> edges;
  for (const double whole : {0.0, 1.0, 9.0, 10.0, 99.0, 100.0, 999.0, 1000.0, 9999.0, 10000.0, 99999.0})
    for (const double part : {0.1, 0.0001, 0.9999, 0.12, 0.123, 0.1234, 0.0, 0.5}) {
      // Leaves out 0.0 and 0.0001 on their own, so the magnitudes in this list are at least 0.1
      // and no -0.0 arises from the negation.
      if (whole + part < 0.1) continue;
      edges.push_back(whole + part);
      edges.push_back(-(whole + part));
    }
  for (const double v : {9999.9999, 10000.0, 10000.0001, -9999.9999, -10000.0, 0.1, -0.1}) edges.push_back(v);
  // Takes the list by value, so `grid` stays unchanged and several cases can extend it.
  const auto then = [](std::vector<double> v, double last) {
    v.push_back(last);
    return v;
  };
  const struct {
    const char* name;
    std::vector<double> values;
    // A piece of text the column must contain. It proves that the case reached the form it was
    // built for: 12.5 at scale 10000 is the tick 125000, 0.01234 needs the finer scale, and
    // 1.234e-7 is 12.34 ticks even there, so plain values are expected.
    const char* form;  // of the column
  } cases[] = {
      {"no points", {N, N, kInf}, R"("values":[])"},
      {"one point after gaps", {N, N, 12.5, N}, R"("scale":10000,"ticks":[125000])"},
      {"grid", grid, R"("scale":10000,)"},
      {"grid edges", edges, R"("scale":10000,)"},
      {"grid, then a small value", then(grid, 0.01234), R"("scale":100000000,)"},
      {"grid, then a tiny one", then(grid, 1.234e-7), R"("values":[)"},
      {"grid, then a huge one", then(grid, 3e12), R"("values":[)"},
      {"grid, then ties and the edges of 0.1", then(then(then(grid, 0.099996), 0.09999), 0.00005),
       R"("scale":100000000,)"},
      {"awkward values", awkward, R"("values":[)"},
  };
  // One bar more than the longest list, so in each case the values end before the bars do.
  const CandleList bars = bars_from_closes(std::vector<double>(awkward.size() + 1, 1.0));
  const PriceColumns cols(bars);
  for (const int isa : {0, 1, 2}) {
    // Skips instruction sets above the best one this machine reports, as running their kernels
    // could fault.
    if (isa > static_cast<int>(simd::best_isa())) continue;
    // Lives for one turn of the outer loop, so the cases below all run under the chosen set.
    const simd::ScopedIsa use(static_cast<simd::Isa>(isa));
    for (const auto& c : cases)
      for (const bool coloured : {false, true}) {
        IndicatorResult at_bars{"i", "K", "p", {}};
        IndicatorSeries s = values_line(cols.shared_times, "L", "#000000", 1, Values(c.values.begin(), c.values.end()));
        if (coloured) {
          s.point_colors = {"#aaaaaa", "#bbbbbb", "#cccccc"};
          s.at_bars.colors.resize(c.values.size());
          // The indexes run 0, 2, 1 and repeat, so neighbouring bars differ in colour and a colour
          // written one bar off would show.
          for (std::size_t i = 0; i < c.values.size(); ++i) s.at_bars.colors[i] = static_cast<std::uint8_t>(i * 5 % 3);
        }
        at_bars.series.push_back(std::move(s));
        // Copied before the conversion, so both results start from the same values and colours.
        IndicatorResult as_points = at_bars;
        hold_as_points(as_points.series[0]);
        // Without this check a conversion that did nothing would let the test compare one writing
        // path with itself.
        ASSERT_FALSE(as_points.series[0].held_at_bars());
        const auto what = c.name + std::string(coloured ? ", coloured, isa " : ", isa ") + std::to_string(isa);
        EXPECT_EQ(write_indicator_results(std::span(&at_bars, 1), bars),
                  write_indicator_results(std::span(&as_points, 1), bars))
            << what;
        // The call without bars takes the times from the series alone and must still give equal
        // text for both ways of holding it.
        EXPECT_EQ(write_indicator_results(std::span(&at_bars, 1)), write_indicator_results(std::span(&as_points, 1)))
            << what << ", no bars given";
        const std::string columns = write_indicator_columns(std::span(&at_bars, 1), bars);
        EXPECT_EQ(columns, write_indicator_columns(std::span(&as_points, 1), bars)) << what;
        EXPECT_NE(columns.find(c.form), std::string::npos) << what;
      }
  }
}

TEST(AnswerJson, StreamedAnswerEqualsThePlainOne) {
  const CandleList& bars = fixture();
  // One request for each registered kind without parameters, then three special ones: two averages
  // at once, a kind name that is not registered, and a period of 1e30, which no 64-bit integer can
  // hold.
  std::vector<IndicatorRequest> requests;
  for (const auto& k : indicator_kinds())
    requests.push_back({"ind_" + std::string(k.name), std::string(k.name), "main", {}});
  requests.push_back({"m", "MA", "main", {{"p1", 5}, {"p2", 500}}});
  requests.push_back({"x", "NOPE", "p", {}});
  requests.push_back({"w", "WMA", "sub", {{"period", 1e30}}});
  const auto results = run_indicator_requests(bars, requests, kUp, kDown);
  // The text written without bars is the reference; the other ways of writing the same results are
  // held against it.
  const std::string plain = write_indicator_results(results);
  EXPECT_EQ(write_indicator_results(results, bars), plain);
  EXPECT_EQ(indicator_answer_json(bars, requests, kUp, kDown), plain);
  // With no bars the answer is an empty list, however many requests came in.
  EXPECT_EQ(indicator_answer_json({}, requests, kUp, kDown), "[]");
  // Points whose times are not bar times, and bars out of order, are written too.
  CandleList shuffled(bars.begin(), bars.begin() + 50);
  std::swap(shuffled[10], shuffled[40]);
  EXPECT_EQ(write_indicator_results(results, shuffled), plain);
}

TEST(AnswerJson, RoundedSeriesHoldOnlyRoundedValues) {
  const CandleList& bars = fixture();
  for (const auto& k : indicator_kinds()) {
    const IndicatorParams params = k.name == "MA" ? IndicatorParams{{"p1", 5}} : IndicatorParams{};
    for (const auto& s : run_kind(std::string(k.name), bars, params)) {
      if (!s.rounded) continue;
      // Rounding a second time must change nothing, down to the sign of zero. A value that reached
      // a rounded series without being rounded would differ here.
      for (const auto& p : s.data)
        ASSERT_TRUE(same_bits(round_point_value(p.value), p.value)) << k.name << " " << s.label;
    }
  }
}

// Rounding never answers -0 (0.0 is written), and small values keep their digits, in
// line series and in histograms alike.
TEST(AnswerJson, NegativeZeroIsWrittenWithoutItsSign) {
  CandleList bars = bars_from_closes({10, 10, 10, 10});
  // The closes 10, 10.00004, 10, 10 give differences of 0.00004, -0.00004 and 0 at bars 1, 2 and
  // 3. The times 1120 and 1180 looked for below belong to bars 2 and 3.
  bars[1].close = 10.00004;  // MOM(1) is then -0.00004 at bar 2
  const std::string json = indicator_answer_json(
      bars, std::vector<IndicatorRequest>{{"m", "MOM", "p", {{"period", 1}}}, {"d", "MACD", "p", {}}}, kUp, kDown);
  // The comma, and the brace in the next check, end the number, so -0.00004 itself is not mistaken
  // for a negative zero.
  EXPECT_EQ(json.find("-0.0,"), std::string::npos) << json;
  EXPECT_EQ(json.find("-0.0}"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"time":1120,"value":-0.00004})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"time":1180,"value":0.0})"), std::string::npos) << json;
  IndicatorResult r{"i", "K", "p", {}};
  r.series.push_back(empty_series("L", "#000000", "line", 1));
  r.series[0].data.push_back({1, round_point_value(-0.0), kNoPointColor});
  // At four decimals -0.00004 rounds to zero from below, which would leave -0.0 if the sign were
  // kept.
  r.series[0].data.push_back({2, round4(-0.00004), kNoPointColor});
  EXPECT_EQ(
      write_indicator_results(std::span(&r, 1)),
      R"([{"id":"i","kind":"K","pane":"p","series":[{"label":"L","color":"#000000","style":"line","line_width":1,"data":[{"time":1,"value":0.0},{"time":2,"value":0.0}]}]}])");
}

// Parameters that scale prices by any amount: no point of any kind is null (an overflowed
// value), and the bands keep a point wherever their middle line has one.
TEST(AnswerJson, HugeFactorsNeverGiveNullPoints) {
  const CandleList& bars = fixture();
  const struct {
    const char* kind;
    const char* param;
    bool bands;  // lines with as many points as at the usual factor
  } cases[] = {{"BOLL", "mult", true},    {"KC", "mult", true},      {"ENVELOPE", "percent", true},
               {"BBW", "mult", false},    {"BBP", "mult", false},    {"SUPERTREND", "mult", false},
               {"SAR", "step", false},    {"SAR", "max", false},     {"KDJ", "m1", false},
               {"KDJ", "m2", false},      {"SQZMOM", "mult", false}, {"VIX_FIX", "mult", false},
               {"ALMA", "offset", false}, {"ALMA", "sigma", false},  {"ZIGZAG", "deviation", false}};
  for (const auto& c : cases)
    for (const double x : {1e308, -1e308, 1e300, 1.7e308, -0.05}) {
      char what[64];
      std::snprintf(what, sizeof what, "%s %s %g", c.kind, c.param, x);
      const IndicatorRequest r{"i", c.kind, "p", {{c.param, x}}};
      const std::string json = indicator_answer_json(bars, std::vector<IndicatorRequest>{r}, kUp, kDown);
      EXPECT_EQ(json.find("null"), std::string::npos) << what;
      // For the other kinds a huge factor may drop points, so just the absence of null is checked
      // for them.
      if (!c.bands) continue;
      // The run without parameters shows how many points each line has at the usual factor. A band
      // that overflowed and lost points would fall short of that count.
      const SeriesList s = run_kind(c.kind, bars, r.params), usual = run_kind(c.kind, bars);
      ASSERT_EQ(s.size(), usual.size()) << what;
      for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k].data.size(), usual[k].data.size()) << what;
    }
}

// Values of any finite size are written as finite numbers, never null.
TEST(AnswerJson, LargestValuesStayFinite) {
  // Scaling by 10000 to round at four decimals would overflow here: 1.8e304 becomes 1.8e308, just
  // past the largest double. 4503599627370497 is 2^52 + 1 and would lose its last digit if it
  // passed through an inexact product.
  const CandleList bars = bars_from_closes({1.7e308, -1.7e308, 1.8e304, 4503599627370497.0, 1e20});
  const PriceColumns cols(bars);
  IndicatorResult r{"i", "K", "p", {}};
  r.series.push_back(values_line(cols.shared_times, "L", "#000000", 1, Values(cols.closes)));
  const std::string json = write_indicator_results(std::span(&r, 1));
  EXPECT_EQ(json.find("null"), std::string::npos) << json;
  const SeriesPoints points = points_of(r.series[0]);
  ASSERT_EQ(points.size(), 5u);
  // Exact equality, as rounding has no decimals to remove from numbers this large and must hand
  // them back unchanged.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(points[i].value, bars[i].close) << i;
}

// Whole numbers from the digit tables, at every digit count and both signs, as the JSON
// writer's own texts.
TEST(AnswerJson, WholeNumbersAreTheWriterTexts) {
  // The smallest value stands here by itself, as its magnitude does not fit the type and it cannot
  // come from negating a positive one.
  std::vector<std::int64_t> xs = {0, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
  std::int64_t ten = 1;
  // The power stops at 10^18, since 10^19 would overflow 64 bits. The largest number formed is 7 *
  // 10^18 + 3, which still fits.
  for (int zeros = 0; zeros <= 18; ++zeros, ten = zeros <= 18 ? ten * 10 : ten)
    for (const std::int64_t x : {ten - 1, ten, ten + 1, 7 * ten + 3}) {
      xs.push_back(x);
      xs.push_back(-x);
    }
  for (const std::int64_t x : xs) {
    char got[64], want[64];
    // put_int answers the end of what it wrote, so the length is the distance from the start of
    // the buffer and no closing zero is needed.
    const std::string_view a(got, static_cast<std::size_t>(point_text::put_int(got, x) - got));
    const std::string_view b(want, static_cast<std::size_t>(json::put_int(want, x) - want));
    EXPECT_EQ(a, b) << x;
  }
}

TEST(AnswerJson, RepeatedValuesAreWrittenAgain) {
  const double inf = std::numeric_limits<double>::infinity();
  // Values come in runs, so a writer that reuses the text of the previous value is put to the
  // test. -0.0 stands right before 0.0 because the two are equal under == but differ in their
  // bits, and infinity is repeated to cover a value that is not finite.
  const std::vector<double> values = {0.1,
                                      0.1,
                                      0.30000000000000004,
                                      0.30000000000000004,
                                      -0.0,
                                      -0.0,
                                      0.0,
                                      0.0,
                                      1e300,
                                      1e300,
                                      5e-324,
                                      5e-324,
                                      inf,
                                      inf,
                                      2.5,
                                      2.5,
                                      2.5,
                                      -7.125,
                                      -7.125,
                                      12.3456};
  IndicatorResult r{"i", "K", "p", {}};
  r.series.push_back(empty_series("L", "#000000", "line", 1));  // not rounded
  std::string want =
      R"([{"id":"i","kind":"K","pane":"p","series":[{"label":"L","color":"#000000","style":"line","line_width":1,"data":[)";
  for (std::size_t i = 0; i < values.size(); ++i) {
    r.series[0].data.push_back({static_cast<std::int64_t>(i), values[i], kNoPointColor});
    want += (i ? R"(,{"time":)" : R"({"time":)") + std::to_string(i) + R"(,"value":)";
    // The expected text is made afresh for each value, so it cannot share a mistake in reusing an
    // earlier one.
    json::write_double(want, values[i]);
    want += '}';
  }
  want += "]}]}]";
  EXPECT_EQ(write_indicator_results(std::span(&r, 1)), want);
}
