// The engine's frame: dispatch, result order, parameter coercion in labels, and the JSON
// answer's shape.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "indicators/indicator_json.hpp"
#include "indicators/series.hpp"
#include "indicators/tests/kind_test_support.hpp"
#include "json/json_writer.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

// Fixes the up and down colours for the requests below. The requests come in by value, so a test
// can write them as a braced list.
std::vector<IndicatorResult> run(const CandleList& bars, std::vector<IndicatorRequest> requests) {
  return run_indicator_requests(bars, requests, kUp, kDown);
}

}  // namespace

// With no bars the answer holds no results at all, even though two requests are made. With bars,
// each request gets its result, and a kind that isn't known gives one without series. Ids may
// repeat: "a" is asked for three times and answered three times.
TEST(Engine, OneResultPerRequestInOrder) {
  const CandleList bars = bars_from_closes({1, 2, 3, 4, 5});
  EXPECT_TRUE(run({}, {{"a", "WMA", "main", {}}, {"b", "RSI", "p", {}}}).empty());
  const auto r = run(bars, {{"a", "WMA", "main", {}},
                            {"b", "NOPE", "sub", {}},
                            {"a", "wma", "main", {}},
                            {"a", "WMA ", "main", {}},
                            {"c", "VWAP", "x", {}}});
  ASSERT_EQ(r.size(), 5u);
  const char* ids[] = {"a", "b", "a", "a", "c"};
  const char* panes[] = {"main", "sub", "main", "main", "x"};
  const std::size_t counts[] = {1, 0, 0, 0, 1};
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].id, ids[i]);
    EXPECT_EQ(r[i].pane, panes[i]);
    EXPECT_EQ(r[i].series.size(), counts[i]) << i;
  }
  // The kind comes back as it was asked for. The lookup is exact, so "wma" and "WMA " find nothing
  // although "WMA" does.
  EXPECT_EQ(r[2].kind, "wma");
}

TEST(Engine, PeriodsAreCoercedAndLabelled) {
  const CandleList bars = bars_from_closes({1, 2, 3, 4, 5, 6});
  // Periods are rounded, raised to at least 1 and capped at the largest 64-bit unsigned value. The
  // number of points is 6 - period + 1, or 0 when the period exceeds the six bars: 2.5 becomes 3
  // and leaves 4 points.
  const struct {
    double period;
    std::string label;
    std::size_t points;
  } cases[] = {{0, "WMA(1)", 6},   {-3, "WMA(1)", 6}, {0.5, "WMA(1)", 6}, {2.5, "WMA(3)", 4},
               {2.4, "WMA(2)", 5}, {6, "WMA(6)", 1},  {7, "WMA(7)", 0},   {1e30, "WMA(18446744073709551615)", 0}};
  for (const auto& c : cases) {
    const SeriesList s = run_kind("WMA", bars, {{"period", c.period}});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].label, c.label) << c.period;
    EXPECT_EQ(s[0].data.size(), c.points) << c.period;
  }
}

TEST(Engine, JsonAnswerShape) {
  CandleList bars = bars_from_closes({10, 10.5});
  const auto r = run(bars, {{"ind_MACD_1", "MACD", "ind:ind_MACD_1", {}}, {"w", "WMA", "main", {{"period", 2}}}});
  const std::string json = write_indicator_results(r);
  // WMA(2) of 10 and 10.5 is 31 / 3 = 10.333..., written rounded.
  const std::string wma_result =
      R"j({"id":"w","kind":"WMA","pane":"main","series":[{"label":"WMA(2)","color":"#38bdf8",)j"
      R"j("style":"line","line_width":2,"data":[{"time":1060,"value":10.3333}]}]})j";
  EXPECT_NE(json.find(wma_result), std::string::npos) << json;
  // Holds only while no id, pane or label in the requests contains a space.
  EXPECT_EQ(json.find(' '), std::string::npos);
  const auto parsed = nlohmann::json::parse(json);
  const auto& hist = parsed[0]["series"][0];
  EXPECT_EQ(hist["label"], "HIST");
  EXPECT_EQ(hist["color"], "#089981");
  EXPECT_EQ(hist["style"], "histogram");
  // nlohmann's dump sorts keys by name, so this checks content only. The order in which the writer
  // puts them is checked on the raw text in the next line.
  EXPECT_EQ(hist["data"][0].dump(), R"({"color":"#089981bb","time":1000,"value":0.0})");
  EXPECT_NE(json.find(R"({"time":1000,"value":0.0,"color":"#089981bb"})"), std::string::npos);
  EXPECT_EQ(parsed[0]["series"][1]["data"][0].size(), 2u);  // no colour key at all
  EXPECT_EQ(write_indicator_results({}), "[]");
}

TEST(Engine, JsonNumbersReadBackExactly) {
  CandleList bars = bars_from_closes({0});
  // Includes the smallest subnormal, a huge value and a sum with no short decimal form. -0.0
  // equals 0.0 for EXPECT_EQ, so only the text search can see its sign.
  for (const double v : {1.0313, -0.0001, 12.3456, 123456789.1234, 5e-324, 1e300, -0.0, 3.0, 0.1 + 0.2}) {
    IndicatorResult r{"i", "VOL", "p", {}};
    bars[0].volume = v;
    r.series.push_back(empty_series("VOL", kUp, "histogram", 1));
    // Without a colour of its own the point must end right after the value, which the closing
    // brace in the searched text checks.
    r.series[0].data.push_back({-5, v, kNoPointColor});
    const std::string json = write_indicator_results(std::span(&r, 1));
    std::string want;
    json::write_double(want, v);
    EXPECT_NE(json.find("\"time\":-5,\"value\":" + want + "}"), std::string::npos) << json;
    EXPECT_EQ(nlohmann::json::parse(json)[0]["series"][0]["data"][0]["value"].get<double>(), v);
  }
}
