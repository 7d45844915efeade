/*
 * Runs the drawing analytics and candle transform commands through the dispatcher on a small
 * series whose results can be worked out by hand. The fixture registers the commands and puts the
 * bars in the candle cache, under the same code, timeframe and adjustment that the calls name, so
 * no storage is needed. Answers are compared as whole text where wording or number format matters,
 * and parsed where single values do. The last test leaves the commands aside and awaits blocking
 * jobs on a runtime, to see how a result and an exception come back.
 */
#include "commands/drawing_analytics_commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "commands/blocking_job.hpp"
#include "market/market_json.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using quorvel::testing::TestApp;
using Json = nlohmann::json;

namespace {

// Names the cached series and must agree with the key the fixture inserts. It has no braces, so
// callers can add further members to the same object.
constexpr const char* kContext = R"("thscode":"600000.SH","timeframe":"1d","adjust":"forward")";

// Twenty daily bars at times 100, 200, ..., each with volume 10 and a distinct range.
CandleList twenty_bars() {
  CandleList out;
  for (int i = 0; i < 20; ++i) {
    const double p = 10 + i;
    // The fields are time, date_ms, open, high, low, close, volume and turnover. Bar 0 is
    // therefore open 10, high 12, low 9, close 11 at time 100, and bar 19 has time 2000.
    out.push_back({100 * (i + 1), 86'400'000LL * i, p, p + 2, p - 1, p + 1, 10, 10 * p});
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so a series that one test adds to the cache is
// not there in the next.
struct CommandsTest : ::testing::Test {
  CommandsTest() {
    register_drawing_analytics_commands(t.dispatcher);
    t.state.candle_cache.insert({"600000.SH", "1d", "forward"}, twenty_bars());
  }
  // A non-empty extra has to start with its own comma, because it is appended directly after the
  // requests value.
  host::Answer analytics(const std::string& requests, const std::string& extra = "") {
    return t.call("compute_drawing_analytics",
                  "{" + std::string(kContext) + R"(,"requests":)" + requests + extra + "}");
  }
  host::Answer transform(const std::string& style_and_cut) {
    return t.call("transform_candles", "{" + std::string(kContext) + "," + style_and_cut + "}");
  }
  TestApp t;
};

Json parsed(const host::Answer& a) {
  // Prints the body of a refused answer before the parse below, which would throw on plain error
  // text.
  EXPECT_TRUE(a.ok) << a.body;
  return Json::parse(a.body);
}

}  // namespace

TEST_F(CommandsTest, BadArgumentsAreAnsweredWithTheDecodingText) {
  // An error inside any request is reported against the whole requests argument, without the
  // position of the failing entry.
  const std::string pre = "invalid args `requests` for command `compute_drawing_analytics`: ";
  // Requests come as objects or as arrays of exactly five values: id, kind, t1, t2, numBins. In
  // the array form a missing tail is an error even for the optional fields, and 5.0 does not pass
  // as an integer in either field type.
  struct Case {
    std::string requests, extra, error;
  } cases[] = {
      {R"([{"id":"a","kind":"frvp","t1":1,"numBins":24.5}])", "",
       pre + "invalid type: floating point `24.5`, expected usize"},
      {R"([{"id":"a","kind":"frvp","t1":1,"numBins":-1}])", "", pre + "invalid value: integer `-1`, expected usize"},
      {R"([{"id":"a","kind":"frvp","t1":5.0}])", "", pre + "invalid type: floating point `5.0`, expected i64"},
      {R"([{"id":"a","kind":"frvp","t1":1,"t2":"2"}])", "", pre + "invalid type: string \"2\", expected i64"},
      {R"([{"id":"a","kind":"frvp"}])", "", pre + "missing field `t1`"},
      {R"([{"id":7,"kind":"frvp","t1":1}])", "", pre + "invalid type: integer `7`, expected a string"},
      {R"([["a","frvp",1,null]])", "",
       pre + "invalid length 4, expected struct DrawingAnalyticsRequest with 5 elements"},
      {R"([["a","frvp",1,null,null,null]])", "", pre + "invalid length 6, expected fewer elements in array"},
      {R"(["frvp"])", "", pre + "invalid type: string \"frvp\", expected struct DrawingAnalyticsRequest"},
      {R"({"id":"a"})", "", pre + "invalid type: map, expected a sequence"},
      {"[]", R"(,"cutoffIndex":2.0)",
       "invalid args `cutoffIndex` for command `compute_drawing_analytics`: invalid type: floating "
       "point `2.0`, expected usize"},
  };
  for (const auto& c : cases) {
    const auto a = analytics(c.requests, c.extra);
    EXPECT_FALSE(a.ok) << c.requests;
    EXPECT_EQ(a.body, c.error) << c.requests;
  }
  const auto missing = t.call("compute_drawing_analytics", "{" + std::string(kContext) + "}");
  EXPECT_EQ(missing.body,
            "invalid args `requests` for command `compute_drawing_analytics`: command "
            "compute_drawing_analytics missing required key requests");
  const auto no_style = transform(R"("cutoffIndex":1)");
  EXPECT_FALSE(no_style.ok);
  EXPECT_EQ(no_style.body,
            "invalid args `style` for command `transform_candles`: command transform_candles "
            "missing required key style");
  const auto bad_cut = transform(R"("style":"heikin_ashi","cutoffIndex":-1)");
  EXPECT_EQ(bad_cut.body,
            "invalid args `cutoffIndex` for command `transform_candles`: invalid value: integer "
            "`-1`, expected usize");
}

TEST_F(CommandsTest, NoRequestsAnswersAtOnceWithoutReadingHistory) {
  // No series cached for this context and no store: reading the history fails.
  const std::string ctx = R"("thscode":"X.SZ","timeframe":"1d","adjust":"none")";
  const auto a = t.call("compute_drawing_analytics", "{" + ctx + R"(,"requests":[]})");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.body, "[]");
  // One request on the same context makes the command read the history and fail, which shows that
  // the empty list above was answered before any read.
  const auto read =
      t.call("compute_drawing_analytics", "{" + ctx + R"(,"requests":[["v","anchored_vwap",0,null,null]]})");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.body, "storage is not open");
  const auto transform = t.call("transform_candles", "{" + ctx + R"(,"style":"heikin_ashi"})");
  EXPECT_FALSE(transform.ok);
  EXPECT_EQ(transform.body, "storage is not open");
}

TEST_F(CommandsTest, RequestsAreDecodedClampedAndAnsweredInOrder) {
  // Mixes both request forms in one call. The unknown key "extra" in the first entry is ignored
  // rather than refused.
  const auto out = parsed(analytics(R"([{"id":"a","kind":"frvp","t1":100,"t2":2000,"numBins":0,"extra":true},)"
                                    R"({"id":"b","kind":"frvp","t1":100,"t2":2000,"numBins":500},)"
                                    R"({"id":"c","kind":"frvp","t1":100,"t2":2000,"numBins":null},)"
                                    R"(["d","anchored_vp",1500,null,2],)"
                                    R"({"id":"e","kind":"anchored_vwap","t1":1950},)"
                                    R"({"id":"f","kind":"trend_line","t1":100},)"
                                    R"({"id":"g","kind":"frvp","t1":150})"
                                    R"(])"));
  ASSERT_EQ(out.size(), 7u);
  // The bin count is clamped to 4 through 120: 0 becomes 4 and 500 becomes 120. A null takes the
  // default of 24.
  EXPECT_EQ(out[0]["frvp"]["bins"].size(), 4u);
  EXPECT_EQ(out[1]["frvp"]["bins"].size(), 120u);
  EXPECT_EQ(out[2]["frvp"]["bins"].size(), 24u);
  // All twenty bars lie within 100 to 2000, and each has volume 10.
  EXPECT_EQ(out[2]["frvp"]["totalVolume"], 200.0);
  EXPECT_EQ(out[3]["frvp"]["totalVolume"], 60.0);  // 1500 .. last bar 2000
  EXPECT_EQ(out[3]["frvp"]["bins"].size(), 4u);
  // An anchor between two bars starts at the next one: from 1950 that leaves just the bar at 2000,
  // so there is one point.
  EXPECT_EQ(out[4]["avwap"].size(), 1u);
  EXPECT_FALSE(out[4].contains("frvp"));
  const std::string ids = "abcdefg";
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i]["id"], std::string(1, ids[i]));
  // A kind without analytics is not an error; its entry stays in the answer, so the results still
  // line up with the requests.
  EXPECT_EQ(out[5].size(), 2u);  // id and kind only
  EXPECT_EQ(out[6].size(), 2u);  // no bar at 150
}

TEST_F(CommandsTest, ReplayCutLimitsWhatTheAnalyticsSee) {
  struct Case {
    const char* cut;
    double anchored_total;  // anchored_vp from the first bar to the end of the kept bars
    std::size_t vwap_points;
  } cases[] = {{"0", 10, 1}, {"4", 50, 5}, {"19", 200, 20}, {"1000000000000", 200, 20}, {"null", 200, 20}};
  // The cut is the index of the last bar kept, itself included: 4 keeps five bars, giving volume
  // 50 and five points. A cut past the end keeps the whole series, as null does.
  for (const auto& c : cases) {
    const auto out =
        parsed(analytics(R"([{"id":"p","kind":"anchored_vp","t1":100},{"id":"v","kind":"anchored_vwap","t1":0}])",
                         std::string(R"(,"cutoffIndex":)") + c.cut));
    EXPECT_EQ(out[0]["frvp"]["totalVolume"], c.anchored_total) << c.cut;
    EXPECT_EQ(out[1]["avwap"].size(), c.vwap_points) << c.cut;
  }
}

TEST_F(CommandsTest, TransformMatchesTheStyleExactlyAndHonoursTheCut) {
  const auto bars = twenty_bars();
  json::JsonWriter plain;
  // The expected text comes from the first ten bars, since a cut at index 9 keeps indexes 0 to 9.
  write_candles(plain, CandleList(bars.begin(), bars.begin() + 10));
  // Near misses, with a trailing space or other capitals, fall back to the plain candles without
  // an error.
  for (const char* style : {"candles", "heikin_ashi ", "Heikin_Ashi", "HEIKIN_ASHI", ""}) {
    const auto a = transform(std::string(R"("style":")") + style + R"(","cutoffIndex":9)");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.body, plain.str()) << '"' << style << '"';
  }
  const auto ha = parsed(transform(R"("style":"heikin_ashi","cutoffIndex":9)"));
  ASSERT_EQ(ha.size(), 10u);
  // The first bar is computed from itself alone: open (10 + 11) / 2, close (10+12+9+11) / 4.
  EXPECT_EQ(ha[0]["open"], 10.5);
  EXPECT_EQ(ha[0]["close"], 10.5);
  // Later opens are the mean of the previous transformed open and close, here (10.5 + 10.5) / 2.
  EXPECT_EQ(ha[1]["open"], 10.5);
  EXPECT_EQ(ha[9]["time"], 1000);
  EXPECT_EQ(ha[9]["volume"], 10.0);
  EXPECT_EQ(parsed(transform(R"("style":"heikin_ashi","cutoffIndex":0)")).size(), 1u);
  EXPECT_EQ(parsed(transform(R"("style":"heikin_ashi")")).size(), 20u);
}

TEST_F(CommandsTest, TransformWritesNonFiniteFieldsAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // JSON has no NaN, so the high has to come out as null. The unknown style "x" returns the bars
  // untransformed, and comparing text also pins the field order and the ".0" on whole numbers.
  t.state.candle_cache.insert({"N.SZ", "1d", "none"}, {{100, 5000, 1, nan, 0.5, 1.5, 3, 4.5}});
  const auto a = t.call("transform_candles", R"({"thscode":"N.SZ","timeframe":"1d","adjust":"none","style":"x"})");
  EXPECT_EQ(a.body, R"([{"time":100,"date_ms":5000,"open":1.0,"high":null,"low":0.5,"close":1.5,)"
                    R"("volume":3.0,"turnover":4.5}])");
}

TEST_F(CommandsTest, EmptySeriesAnswersAnEmptyList) {
  // A cached series with no bars differs from one that is not cached: it is answered without
  // trying the storage.
  t.state.candle_cache.insert({"E.SZ", "1d", "none"}, {});
  const std::string ctx = R"("thscode":"E.SZ","timeframe":"1d","adjust":"none")";
  EXPECT_EQ(t.call("transform_candles", "{" + ctx + R"(,"style":"heikin_ashi"})").body, "[]");
  // With no bars the whole answer is empty, so not even the id of the request comes back.
  EXPECT_EQ(
      t.call("compute_drawing_analytics", "{" + ctx + R"(,"requests":[{"id":"v","kind":"anchored_vwap","t1":0}]})")
          .body,
      "[]");
}

namespace {
// The jobs capture values with owned memory, as the commands' jobs do.
boost::asio::awaitable<void> probe_jobs(Runtime& rt, std::promise<Result<std::string>>& ok,
                                        std::promise<Result<std::string>>& failed) {
  // Forty characters exceed the small-string buffer of the common standard libraries, so the
  // captured text lives on the heap.
  auto good = [text = std::string(40, 'a')] { return text + "!"; };
  ok.set_value(co_await run_blocking_job(rt, "probe_job", std::move(good)));
  // The return type is spelled out because a body that just throws would be deduced as void.
  auto bad = [text = std::string(40, 'b')]() -> std::string { throw std::runtime_error(text); };
  failed.set_value(co_await run_blocking_job(rt, "probe_job", std::move(bad)));
}
}  // namespace

TEST(BlockingJob, AnAbortedJobBecomesAnErrorNamingIt) {
  Runtime rt(1, 1);
  std::promise<Result<std::string>> ok, failed;
  auto ok_f = ok.get_future(), failed_f = failed.get_future();
  rt.spawn(probe_jobs(rt, ok, failed));
  // Blocks the test thread until the coroutine on the runtime has delivered the first result.
  const auto good = ok_f.get();
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, std::string(40, 'a') + "!");
  const auto bad = failed_f.get();
  ASSERT_FALSE(bad);
  // The exception does not reach the awaiting coroutine; its message follows the job's name in the
  // error of the result.
  EXPECT_EQ(bad.error(), "job probe_job failed: " + std::string(40, 'b'));
}
