// The indicator answer in columns carries the points of the JSON answer, and the command
// answers it only when asked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "commands/indicator_columns.hpp"
#include "commands/register_all.hpp"
#include "host/memory_release.hpp"
#include "host/tests/resident_memory.hpp"
#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/series.hpp"
#include "market_data/state_caches.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using nlohmann::json;
namespace ind = quorvel::indicators;

namespace {

// Bars with gaps of a weekend, flat runs and a jump, so that every kind has warm-up bars,
// zero ranges and colour changes.
CandleList fixture_bars(std::size_t n) {
  CandleList out;
  std::int64_t t = 1'700'000'000;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    const double close = i % 17 < 3 ? 50.0 : 50 + 8 * std::sin(x / 9) + 0.37 * std::cos(x * 1.7) + (i > n / 2 ? 6 : 0);
    const double open = close - 0.6 * std::sin(x / 2);
    t += i % 5 == 4 ? 3 * 86'400 : 86'400;
    out.push_back(Candle{t, t * 1000, open, std::max(open, close) + 0.45, std::min(open, close) - 0.3, close,
                         1e5 + static_cast<double>((i * 7919) % 5000), 1e7 + x});
  }
  return out;
}

// The points of the columns answer, written back as the JSON answer's results.
json points_of_columns(const json& c) {
  json results = json::array();
  const json& times = c.at("times");
  for (const json& r : c.at("results")) {
    json series = json::array();
    for (const json& s : r.at("series")) {
      json data = json::array();
      // Whole numbers of 1/scale, each the change from the one before, read back as the
      // page reads them: the running sum divided by the scale.
      json values = json::array();
      if (s.contains("ticks")) {
        const double scale = s.at("scale").get<double>();
        std::int64_t sum = 0;
        for (const json& d : s.at("ticks")) {
          if (d.is_null()) {
            values.push_back(nullptr);
            continue;
          }
          sum += d.get<std::int64_t>();
          values.push_back(static_cast<double>(sum) / scale);
        }
      } else {
        values = s.at("values");
      }
      const bool explicit_times = s.contains("times");
      const std::size_t from = explicit_times ? 0 : s.at("from").get<std::size_t>();
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (!explicit_times && values[k].is_null()) continue;
        json pt = {{"time", explicit_times ? s.at("times")[k] : times.at(from + k)}, {"value", values[k]}};
        if (s.contains("colors") && s["colors"][k].get<int>() >= 0)
          pt["color"] = s["palette"][s["colors"][k].get<std::size_t>()];
        data.push_back(std::move(pt));
      }
      series.push_back({{"label", s.at("label")},
                        {"color", s.at("color")},
                        {"style", s.at("style")},
                        {"line_width", s.at("line_width")},
                        {"data", std::move(data)}});
    }
    results.push_back(
        {{"id", r.at("id")}, {"kind", r.at("kind")}, {"pane", r.at("pane")}, {"series", std::move(series)}});
  }
  return results;
}

json bars_json(const CandleList& bars) {
  json out = json::array();
  for (const Candle& c : bars) {
    out.push_back({{"time", c.time},
                   {"date_ms", c.date_ms},
                   {"open", c.open},
                   {"high", c.high},
                   {"low", c.low},
                   {"close", c.close},
                   {"volume", c.volume},
                   {"turnover", c.turnover}});
  }
  return out;
}

}  // namespace

// Every kind with its default parameters, and a few with parameters that leave series
// empty or nearly so, through both writers: the same points, values bit for bit.
TEST(IndicatorColumns, SamePointsAsTheJsonAnswer) {
  const CandleList bars = fixture_bars(400);
  std::vector<ind::IndicatorRequest> requests;
  for (const auto& k : ind::indicator_kinds())
    requests.push_back({std::string(k.name), std::string(k.name), "sub", {}});
  requests.push_back({"long", "WMA", "main", {{"period", 1000}}});
  requests.push_back({"unknown", "wma", "main", {}});
  requests.push_back({"one", "SMMA", "main", {{"period", 400}}});
  for (const std::size_t n : {std::size_t{400}, std::size_t{1}, std::size_t{37}}) {
    const std::span<const Candle> cut(bars.data(), n);
    const auto results = ind::run_indicator_requests(cut, requests, "#089981", "#f23645");
    const json plain = json::parse(ind::write_indicator_results(results, cut));
    const json columns = json::parse(write_indicator_columns(results, cut));
    EXPECT_EQ(columns.at("bars"), n);
    EXPECT_EQ(columns.at("times").size(), n);
    // json::operator== compares numbers as doubles: equal texts of the values read back
    // to the same bits.
    const json back = points_of_columns(columns);
    ASSERT_EQ(back.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
      EXPECT_EQ(back[i], plain[i]) << requests[i].kind << " on " << n << " bars";
    EXPECT_EQ(json::parse(indicator_answer_columns(cut, requests, "#089981", "#f23645")), columns);
  }
}

// Series the kinds could make that do not sit on the bars one by one: the explicit form
// keeps them as they are.
TEST(IndicatorColumns, PointsOffTheBarsKeepTheirTimes) {
  const CandleList bars = fixture_bars(5);
  const auto t = [&](std::size_t i) { return bars[i].time; };
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<ind::SeriesPoint> points;
    bool on_bars;
  } cases[] = {
      {"gaps between bars", {{t(1), 1.5}, {t(3), -2.25}}, true},
      {"a time between bars", {{t(1), 1}, {t(1) + 60, 2}}, false},
      {"after the last bar", {{t(4), 1}, {t(4) + 86'400, 2}}, false},
      {"two points on one bar", {{t(2), 1}, {t(2), 2}}, false},
      {"out of order", {{t(3), 1}, {t(1), 2}}, false},
      {"a value that is not finite", {{t(0), inf}, {t(1), 2}}, false},
      {"no points", {}, true},
  };
  for (const auto& c : cases) {
    ind::IndicatorSeries s{"x", "#000000", "dots", 1, {}, {"#aaaaaabb", "#bbbbbbbb"}, false};
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      ind::SeriesPoint pt = c.points[k];
      pt.color = k == 0 ? 1 : ind::kNoPointColor;
      s.data.push_back(pt);
    }
    std::vector<ind::IndicatorResult> results(1);
    results[0] = {"id", "K", "main", {}};
    results[0].series.push_back(std::move(s));
    const json columns = json::parse(write_indicator_columns(results, bars));
    const json& written = columns["results"][0]["series"][0];
    EXPECT_EQ(written.contains("from"), c.on_bars) << c.name;
    EXPECT_EQ(points_of_columns(columns), json::parse(ind::write_indicator_results(results, bars))) << c.name;
    if (!c.points.empty()) {
      EXPECT_EQ(written["palette"], json::array({"#bbbbbbbb"})) << c.name;
    }
  }
}

// The answer without its bar times keeps everything else, a series' own times included.
TEST(IndicatorColumns, WithoutBarTimesDropsOnlyTheBarList) {
  const CandleList bars = fixture_bars(5);
  std::vector<ind::IndicatorResult> results(1);
  results[0] = {"id", "K", "main", {}};
  results[0].series.push_back({"on", "#000000", "line", 1, {{bars[1].time, 1}, {bars[2].time, 2}}, {}, false});
  results[0].series.push_back({"off", "#000000", "line", 1, {{bars[1].time + 1, 1}}, {}, false});
  for (const CandleList& over : {CandleList{}, bars}) {
    const auto some = over.empty() ? std::span<const ind::IndicatorResult>{} : results;
    const std::string text = write_indicator_columns(some, over);
    json expected = json::parse(text);
    ASSERT_TRUE(expected.contains("times")) << text;
    expected.erase("times");
    const std::string without = write_indicator_columns(some, over, TimesList::left_out);
    const json got = json::parse(without);
    EXPECT_EQ(got, expected) << without;
    if (!over.empty()) {
      EXPECT_TRUE(got["results"][0]["series"][1].contains("times")) << without;
    }
  }
}

// Each value is written as the JSON answer writes it (write_double's text), in rounded
// series (their shortcuts) and in others, over bars and off them.
TEST(IndicatorColumns, NumbersAreTheWriterTexts) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-4,
                                -1e-4,
                                5e-5,
                                0.00015,
                                1.0,
                                0.1,
                                0.30000000000000004,
                                12.3456,
                                99999.9999,
                                1e11,
                                99999999.9999,
                                123456789.1234,
                                1e15,
                                5e-324,
                                1e300,
                                -7.5,
                                0.5,
                                2.5e-5,
                                0.00001234,
                                -0.0999,
                                1234567.0,
                                98765432.1,
                                std::nextafter(12.3456, 13.0)};
  std::mt19937_64 g(5);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(static_cast<double>(static_cast<std::int64_t>(g() % 2000000000001) - 1000000000000) / 10000.0);
    values.push_back(std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 80) - 70));
  }
  CandleList bars(values.size());
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i].time = 1'000 + static_cast<std::int64_t>(i);
  for (const bool rounded : {false, true})
    for (const bool on_bars : {true, false}) {
      ind::IndicatorSeries s = ind::empty_series("L", "#000000", "line", 1);
      s.rounded = rounded;
      for (std::size_t i = 0; i < values.size(); ++i) {
        // A rounded series only ever holds rounded values.
        const double v = rounded ? ind::round_point_value(values[i]) : values[i];
        s.data.push_back({bars[i].time + (on_bars ? 0 : 1), v, ind::kNoPointColor});
      }
      std::vector<ind::IndicatorResult> results(1);
      results[0] = {"id", "K", "main", {}};
      results[0].series.push_back(std::move(s));
      const std::string plain = ind::write_indicator_results(results, bars);
      std::string want;
      for (std::size_t at = plain.find(R"("value":)"); at != std::string::npos; at = plain.find(R"("value":)", at)) {
        at += 8;
        if (!want.empty()) want += ',';
        want += plain.substr(at, plain.find('}', at) - at);
      }
      const std::string text = write_indicator_columns(results, bars);
      const std::size_t at = text.find(R"("values":[)");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(text.substr(at + 10, want.size() + 1), want + "]") << "rounded " << rounded << ", on bars " << on_bars;
    }
}

// Values on a grid go as whole numbers of it; read back, they are the values bit for bit.
// Others, and -0, keep their texts.
TEST(IndicatorColumns, TicksGiveTheValuesBackBitForBit) {
  const struct {
    const char* name;
    std::vector<double> values;
    double scale;  // 0: "values"
  } cases[] = {
      {"prices", {12.3456, 12.35, 13.0, 0.0, -4.1, 99999999.9999}, 1e4},
      {"small rounded values", {0.01235, -0.0001234, 0.00001234, 12.3456}, 1e8},
      {"off both grids", {0.1 + 0.2, 2.0, 1.5}, 0},
      {"too many ticks", {1e12, 2.0, 1.0}, 0},
      {"-0", {1.0, 2.0, -0.0}, 0},
  };
  const CandleList bars = fixture_bars(8);
  for (const auto& c : cases)
    for (const bool rounded : {false, true}) {
      ind::IndicatorSeries s = ind::empty_series("L", "#000000", "line", 1);
      s.rounded = rounded && c.scale != 0;  // what rounding would have made
      for (std::size_t i = 0; i < c.values.size(); ++i)
        s.data.push_back({bars[i + 1].time, c.values[i], ind::kNoPointColor});
      s.data.erase(s.data.begin() + 1);  // a bar without a point
      std::vector<ind::IndicatorResult> results(1);
      results[0] = {"id", "K", "main", {}};
      results[0].series.push_back(s);
      const json columns = json::parse(write_indicator_columns(results, bars));
      const json& written = columns["results"][0]["series"][0];
      EXPECT_EQ(written.contains("ticks"), c.scale != 0) << c.name;
      if (c.scale != 0) {
        EXPECT_EQ(written["scale"].get<double>(), c.scale) << c.name;
      }
      const json back = points_of_columns(columns)[0]["series"][0]["data"];
      ASSERT_EQ(back.size(), s.data.size()) << c.name;
      for (std::size_t i = 0; i < s.data.size(); ++i) {
        const double got = back[i]["value"].get<double>(), want = s.data[i].value;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.name << ": " << got << " vs " << want;
        EXPECT_EQ(back[i]["time"], s.data[i].time) << c.name;
      }
    }
}

TEST(IndicatorColumns, FingerprintOfTheBars) {
  // The page computes the same function over the bars it holds (the same fixture and
  // value are in the page's tests).
  const CandleList bars = {{1'700'000'000, 0, 10.5, 11.25, 9.75, 11, 12345, 0.5},
                           {1'700'086'400, 0, 11, 12, -0.0, 11.5, 0, 1e12}};
  EXPECT_EQ(bar_fingerprint(bars), 3'562'848'333u);
  EXPECT_EQ(bar_fingerprint({}), 2'166'136'261u);
  CandleList changed = bars;
  for (double Candle::*field :
       {&Candle::open, &Candle::high, &Candle::low, &Candle::close, &Candle::volume, &Candle::turnover}) {
    changed = bars;
    changed[1].*field += 0.25;
    EXPECT_NE(bar_fingerprint(changed), bar_fingerprint(bars));
  }
  changed = bars;
  changed[0].time += 1;
  EXPECT_NE(bar_fingerprint(changed), bar_fingerprint(bars));
}

TEST(IndicatorColumns, CommandAnswersColumnsWhenAsked) {
  quorvel::testing::TestApp t;
  register_all_commands(t.dispatcher);
  const CandleList bars = fixture_bars(60);
  json a = {{"thscode", "300750.SZ"},
            {"timeframe", "1d"},
            {"adjust", "forward"},
            {"requests", json::array({{{"id", "m"}, {"kind", "MACD"}, {"pane", "sub"}, {"params", json::object()}},
                                      {{"id", "b"}, {"kind", "BOLL"}, {"pane", "main"}, {"params", json::object()}}})},
            {"upColor", "#089981"},
            {"downColor", "#f23645"},
            {"candles", bars_json(bars)},
            {"cutoffIndex", 40}};
  const auto call = [&](const json& args) { return t.call("compute_indicators", args.dump()); };

  const auto plain = call(a);
  ASSERT_TRUE(plain.ok) << plain.body;
  a["format"] = "json";
  EXPECT_EQ(call(a).body, plain.body);
  a["format"] = "columns";
  const auto columns = call(a);
  ASSERT_TRUE(columns.ok) << columns.body;
  const json c = json::parse(columns.body);
  EXPECT_EQ(c["bars"], 41);
  EXPECT_EQ(c["check"], bar_fingerprint(std::span(bars).first(41)));
  EXPECT_EQ(points_of_columns(c), json::parse(plain.body));

  a["format"] = "binary";
  const auto bad = call(a);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(
      bad.body,
      "invalid args `format` for command `compute_indicators`: unknown variant `binary`, expected `json` or `columns`");

  // Without bars in memory, cachedOnly answers null and leaves the cache as it was.
  a.erase("candles");
  a["format"] = "columns";
  a["cachedOnly"] = true;
  const auto none = call(a);
  ASSERT_TRUE(none.ok) << none.body;
  EXPECT_EQ(none.body, "null");
  EXPECT_EQ(get_candle_series_cache(t.state, "300750.SZ", "1d", "forward"), nullptr);
  insert_candle_series_cache(t.state, "300750.SZ", "1d", "forward", bars);
  const auto held = call(a);
  ASSERT_TRUE(held.ok) << held.body;
  EXPECT_EQ(json::parse(held.body), c);
  // Without the bar times when asked: the rest as it was.
  a["barTimes"] = false;
  json without = c;
  without.erase("times");
  EXPECT_EQ(json::parse(call(a).body), without);
  a.erase("barTimes");

  // No requests: no results, in the form asked for.
  a["requests"] = json::array();
  EXPECT_EQ(json::parse(call(a).body)["results"], json::array());
  a.erase("format");
  EXPECT_EQ(call(a).body, "[]");
}

// A thread keeps its scratch memory from call to call, until the release hook of the host
// takes it back; the next call on that thread works as before.
TEST(IndicatorColumns, ScratchKeptByAThreadIsGivenBack) {
#if defined(QUORVEL_SANITIZE)
  GTEST_SKIP() << "ASan's allocator replaces glibc's heap, whose release this measures";
#endif
  host::set_process_memory_policy();  // as the program does at start
  quorvel::testing::TestApp t;
  register_all_commands(t.dispatcher);  // adds the release hook
  const CandleList bars = fixture_bars(200'000);
  const std::vector<ind::IndicatorRequest> requests = {
      {"m", "MACD", "sub", {}}, {"b", "BOLL", "main", {}}, {"k", "KDJ", "sub", {}}};
  std::size_t first = 0, again = 0;
  long kept = 0, released = 0;
  std::thread worker([&] {
    using quorvel::testing::resident_kb;
    const long before = resident_kb();
    first = std::hash<std::string>{}(indicator_answer_columns(bars, requests, "#089981", "#f23645"));
    kept = resident_kb() - before;
    host::release_free_memory();
    released = resident_kb() - before;
    again = std::hash<std::string>{}(indicator_answer_columns(bars, requests, "#089981", "#f23645"));
  });
  worker.join();
  EXPECT_GT(kept, 16 * 1024) << "kB kept after a call";
  EXPECT_LT(released, kept / 4) << "kB still kept after the release";
  EXPECT_EQ(again, first);
}
