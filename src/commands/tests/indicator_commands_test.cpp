// compute_indicators: argument decoding, the candle source, the replay cut and the answer.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "commands/indicator_commands.hpp"
#include "commands/register_all.hpp"
#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "market_data/candle_decode.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using nlohmann::json;

namespace {

// Bar i has time 1000 + 60 * i and closes at 10 + i, so bars(3) gives times 1000, 1060, 1120 and
// closes 10, 11, 12. The prices are whole and differ from bar to bar, so a cut in the wrong place
// changes the computed values.
json bars(std::size_t n) {
  json out = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const double c = 10 + static_cast<double>(i);
    out.push_back({{"time", 1000 + 60 * static_cast<int>(i)},
                   {"date_ms", 0},
                   {"open", c},
                   {"high", c + 1},
                   {"low", c - 1},
                   {"close", c},
                   {"volume", 100.5 + static_cast<double>(i)},
                   {"turnover", 0}});
  }
  return out;
}

// A complete, valid argument object over which extra is laid, so a test states just the keys it
// changes. There is no candles key in it: a call that does not add one takes the history path. The
// single VOL request is expected to give one point per bar, so the length of its series tells how
// many bars were used.
json args(json extra) {
  json a = {{"thscode", "300750.SZ"},
            {"timeframe", "1d"},
            {"adjust", "forward"},
            {"requests", json::array({{{"id", "v"}, {"kind", "VOL"}, {"pane", "ind:v"}, {"params", json::object()}}})},
            {"upColor", "#089981"},
            {"downColor", "#f23645"}};
  // Whole values are replaced, not merged: a requests array in extra takes the place of the VOL
  // request. An empty extra leaves the base as it is.
  for (auto& [k, v] : extra.items()) a[k] = v;
  return a;
}

// gtest builds this anew for each test, so no cache or store state passes between tests. The
// member t is constructed before the constructor body runs, so its dispatcher exists when the
// commands are registered.
struct CommandTest : ::testing::Test {
  CommandTest() { register_all_commands(t.dispatcher); }
  // The arguments go in as JSON text, so the command's own decoding is under test. The text keeps
  // the kind of a number: 2 stays an integer and 2.0 stays a floating point.
  host::Answer call(const json& a) { return t.call("compute_indicators", a.dump()); }
  quorvel::testing::TestApp t;
};

}  // namespace

// cutoffIndex is the index of the last bar kept, so min(cutoff + 1, bars) bars remain: 0 leaves 1
// of 3, 2 leaves 3, and 3 or more also leaves 3.
TEST_F(CommandTest, ReplayCutOfGivenCandles) {
  // A null cutoff stands for leaving the key out. The last case is the largest 64-bit unsigned
  // value, where adding one wraps to 0; it must still keep all 3 bars.
  const struct {
    json cutoff;
    std::size_t bars_seen;
  } cases[] = {{nullptr, 3}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {1000000000000, 3}, {json(18446744073709551615ull), 3}};
  for (const auto& c : cases) {
    json a = args({{"candles", bars(3)}});
    if (!c.cutoff.is_null()) a["cutoffIndex"] = c.cutoff;
    const auto r = call(a);
    ASSERT_TRUE(r.ok) << r.body;
    const json answer = json::parse(r.body);
    EXPECT_EQ(answer[0]["series"][0]["data"].size(), c.bars_seen) << c.cutoff;
  }
  // An explicit null means the same as a missing key: no cut.
  json a = args({{"candles", bars(3)}, {"cutoffIndex", nullptr}});
  EXPECT_EQ(json::parse(call(a).body)[0]["series"][0]["data"].size(), 3u);
}

// The command's body must equal, byte for byte, what the engine and its writer give for the same
// input, so the command adds nothing of its own to the results.
TEST_F(CommandTest, AnswerIsTheEngineAnswer) {
  json a = args({{"candles", bars(40)}, {"cutoffIndex", 29}});
  // The requests cover an object, an array in the order id, kind, pane, params, an object with an
  // extra key and a kind in lower case, and a repeated id. None of them may fail the call.
  a["requests"] = json::array({{{"id", "m"}, {"kind", "MACD"}, {"pane", "ind:m"}, {"params", {{"fast", 3}}}},
                               json::array({"w", "WMA", "main", {{"period", 2.5}}}),
                               {{"id", "x"}, {"kind", "wma"}, {"pane", "p"}, {"params", json::object()}, {"other", 1}},
                               {{"id", "m"}, {"kind", "RSI"}, {"pane", "q"}, {"params", json::object()}}});
  const auto r = call(a);
  ASSERT_TRUE(r.ok) << r.body;
  std::vector<indicators::IndicatorRequest> requests;
  for (const auto& q : a["requests"]) requests.push_back(decode_indicator_request(q));
  const CandleList candles = decode_candles(a["candles"]);
  // Cut index 29 keeps 30 bars. The span owns nothing, so candles must outlive it.
  const std::span<const Candle> kept(candles.data(), 30);
  EXPECT_EQ(r.body, indicators::write_indicator_results(
                        indicators::run_indicator_requests(kept, requests, "#089981", "#f23645")));
  const json answer = json::parse(r.body);
  // The request with kind "wma" keeps its place in the answer with an empty series; it is not an
  // error and does not shift the others.
  EXPECT_EQ(answer[2]["series"], json::array());
  // The period 2.5 is rounded up to 3, and the label shows the value used.
  EXPECT_EQ(answer[1]["series"][0]["label"], "WMA(3)");
  // The caller's up colour is passed through with two more hex digits, the alpha part.
  EXPECT_EQ(answer[0]["series"][0]["data"][0]["color"], "#089981bb");
}

// Values past the parameter dialog's bounds run as the nearest bound, as the dialog would
// have stored them.
TEST_F(CommandTest, ParametersPastTheDialogsBoundsAreClamped) {
  const struct {
    json params;
    std::string label;
  } cases[] = {{{{"period", 10'000}}, "WMA(500)"},
               {{{"period", 1e30}}, "WMA(500)"},
               {{{"period", -4}}, "WMA(1)"},
               {{{"period", 2.5}}, "WMA(3)"}};
  // 10000 and 1e30 both end at 500 and -4 at 1, while 2.5 is in range and is merely rounded. 1e30
  // fits no integer type, so the bound has to be applied before the value is converted.
  for (const auto& c : cases) {
    json a = args({{"candles", bars(40)}});
    a["requests"] = json::array({{{"id", "w"}, {"kind", "WMA"}, {"pane", "main"}, {"params", c.params}}});
    const auto r = call(a);
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(json::parse(r.body)[0]["series"][0]["label"], c.label) << c.params.dump();
  }
}

// The messages are compared whole, since a caller may rely on the text. A whole-valued 2.0 is
// refused like 2.5: an index has to be written as an integer.
TEST_F(CommandTest, ArgumentErrorsNameTheKey) {
  const std::string pre = "invalid args `";
  const struct {
    json extra;
    std::string error;
  } cases[] = {
      {{{"cutoffIndex", -1}},
       "cutoffIndex` for command `compute_indicators`: invalid value: integer `-1`, expected usize"},
      {{{"cutoffIndex", 2.5}},
       "cutoffIndex` for command `compute_indicators`: invalid type: floating point `2.5`, expected usize"},
      {{{"cutoffIndex", 2.0}},
       "cutoffIndex` for command `compute_indicators`: invalid type: floating point `2.0`, expected usize"},
      {{{"cutoffIndex", "1"}},
       "cutoffIndex` for command `compute_indicators`: invalid type: string \"1\", expected usize"},
      {{{"upColor", nullptr}}, "upColor` for command `compute_indicators`: invalid type: null, expected a string"},
      {{{"requests", json::array({{{"id", "a"}, {"kind", "MA"}, {"pane", "p"}, {"params", {{"p1", nullptr}}}}})}},
       "requests` for command `compute_indicators`: invalid type: null, expected f64"},
      {{{"requests", json::array({{{"id", "a"}, {"kind", "MA"}, {"pane", "p"}, {"params", {{"p1", "5"}}}}})}},
       "requests` for command `compute_indicators`: invalid type: string \"5\", expected f64"},
      {{{"requests", json::array({{{"id", "a"}, {"kind", "MA"}, {"params", json::object()}}})}},
       "requests` for command `compute_indicators`: missing field `pane`"},
      {{{"requests", json::array({json::array({"a", "MA", "p"})})}},
       "requests` for command `compute_indicators`: invalid length 3, expected struct IndicatorRequest with 4 elements"},
      {{{"requests", json::array({json::array({"a", "MA", "p", json::object(), 1})})}},
       "requests` for command `compute_indicators`: invalid length 5, expected fewer elements in array"},
      {{{"requests", json::array({"a"})}},
       "requests` for command `compute_indicators`: invalid type: string \"a\", expected struct IndicatorRequest"},
      {{{"requests", json::array({{{"id", "a"}, {"kind", "MA"}, {"pane", "p"}, {"params", json::array()}}})}},
       "requests` for command `compute_indicators`: invalid type: sequence, expected a map"},
      {{{"candles", json::array({{{"time", 5.0}}})}},
       "candles` for command `compute_indicators`: invalid type: floating point `5.0`, expected i64"},
      {{{"candles", json::array({json::array({1, 2, 3, 4, 5, nullptr, 7, 8})})}},
       "candles` for command `compute_indicators`: invalid type: null, expected f64"},
  };
  // Each case changes one key of otherwise valid arguments, so the error can come from that key
  // alone.
  for (const auto& c : cases) {
    const auto r = call(args(c.extra));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, pre + c.error);
  }
  // args can add or replace keys but not remove them, hence the erase. A missing key has a message
  // of its own, unlike a key with a wrong value.
  json a = args({});
  a.erase("downColor");
  EXPECT_EQ(
      call(a).body,
      "invalid args `downColor` for command `compute_indicators`: command compute_indicators missing required key downColor");
}

TEST_F(CommandTest, HistoryErrorsAndEmptyAnswers) {
  // Without candles the history is read; this app has no store, so the read fails.
  for (const json& extra : {json::object(), json{{"candles", nullptr}}, json{{"candles", json::array()}},
                            json{{"requests", json::array()}}}) {
    // Null and empty candles both count as no candles. An empty request list does not skip the
    // read either, so it fails in the same way.
    const auto r = call(args(extra));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "storage is not open");
  }
  // Given candles need no store, so an empty request list succeeds here with an empty answer.
  EXPECT_EQ(call(args({{"candles", bars(2)}, {"requests", json::array()}})).body, "[]");
}

// Three outcomes on one store, and their order matters: the key is saved last, because
// demonstration bars are expected just while there is none.
TEST(IndicatorCommandHistory, StoredContextOrDemoBars) {
  // The process id keeps parallel runs apart, and the removal clears what an earlier run with the
  // same id may have left.
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-ind-cmd-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto store = Storage::open(dir / "tamsek.sqlite3");
  ASSERT_TRUE(store) << store.error();
  std::shared_ptr<Storage> storage = std::move(*store);
  {
    // The inner scope destroys the app, and its hold on the store, before the database directory
    // is deleted.
    quorvel::testing::TestApp t(storage);
    register_all_commands(t.dispatcher);
    // No key and nothing stored: demonstration bars are computed.
    auto r = t.call("compute_indicators", args({}).dump());
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_FALSE(json::parse(r.body)[0]["series"][0]["data"].empty());
    // A cached series of the context is used as it is, cut to the replay position.
    t.state.candle_cache.insert({"AAA.SZ", "1d", "forward"}, decode_candles(bars(5)));
    // Index 3 keeps bars 0 to 3, which is 4 of the 5 cached ones.
    json a = args({{"cutoffIndex", 3}});
    a["thscode"] = "AAA.SZ";
    r = t.call("compute_indicators", a.dump());
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(json::parse(r.body)[0]["series"][0]["data"].size(), 4u);
    // With a key and nothing stored the history is empty: no results at all.
    ASSERT_TRUE(storage->set_app_kv("fuyao_api_key", "k-123"));
    // Another code is needed, as AAA.SZ would still be answered from the cache.
    a["thscode"] = "BBB.SZ";
    EXPECT_EQ(t.call("compute_indicators", a.dump()).body, "[]");
  }
  // Lets go of the test's own reference first, so the database is closed when its files are
  // removed.
  storage.reset();
  std::filesystem::remove_all(dir);
}
