/*
 * Checks the Yahoo source at two levels: the parsers are fed JSON built in place or read from
 * fixture files, and the client's coroutines run against a local fake server through run_await.
 * The chart and meta_answer helpers build small answers for the bar and quote parsers, so a case
 * states just the fields it is about. Failure texts are compared word for word, because callers
 * receive them as they are. A test that needs a server starts its own and registers a reply before
 * the fetch that uses it.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "providers/yahoo/yahoo_client.hpp"
#include "providers/yahoo/yahoo_parsers.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using nlohmann::json;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

const std::string kFixtures = QUORVEL_FIXTURE_DIR;

// Points a client at the fake server and leaves the timeouts at their defaults. A client that
// cannot be built throws, which ends the test at once instead of letting later checks run on
// nothing.
YahooFinanceClient client_for(const FakeServer& s) {
  YahooSettings settings;
  settings.base_url = s.base_url();
  auto c = build_yahoo_client(settings);
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

json fixture_json(const std::string& name) {
  return json::parse(quorvel::testing::read_fixture_file(kFixtures + "/" + name));
}

// A chart answer of parallel arrays.
json chart(json timestamps, json quote, json extra_result = json::object()) {
  json result = {{"timestamp", std::move(timestamps)}, {"indicators", {{"quote", {std::move(quote)}}}}};
  // update replaces whole top-level members of the result. Extra "meta" is simply added, but extra
  // "indicators" would push out the quote arrays set above.
  result.update(extra_result);
  return {{"chart", {{"result", {result}}, {"error", nullptr}}}};
}

// The result holds nothing but meta, which is enough for the quote parser; the bar parsers would
// stop at the missing timestamp array.
json meta_answer(json meta) { return {{"chart", {{"result", {{{"meta", std::move(meta)}}}}}}}; }

}  // namespace

TEST(YahooSymbols, MappingAndRefusedCodes) {
  // The Hong Kong rows mark the edges of the zero rule: exactly one leading zero goes, and only
  // from a stem of five digits. So 00700 becomes 0700, while 0700, 12345 and A0700 stay. ".US" has
  // an empty stem, and "AAPL.USA" a suffix that is not two characters long.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"BRK.B.US", "BRK-B"},
      {" aapl.us ", "AAPL"},
      {"00700.HK", "0700.HK"},
      {"09988.HK", "9988.HK"},
      {"0700.HK", "0700.HK"},
      {"A0700.HK", "A0700.HK"},
      {"12345.HK", "12345.HK"},
      {"600519.SH", "600519.SS"},
      {"000001.SZ", "000001.SZ"},
      {"830799.BJ", "830799.BJ"},
      {"^GSPC.US", "^GSPC"},
      {"BTCUSDT.CRYPTO", std::nullopt},
      {"EURUSD.FX", std::nullopt},
      {".US", std::nullopt},
      {"AAPL", std::nullopt},
      {"AAPL.USA", std::nullopt},
      // Codes that would add a path segment, a query or a fragment: refused.
      {"../a.US", std::nullopt},
      {"a/b.US", std::nullopt},
      {"A&B.US", std::nullopt},
      {"a#b.US", std::nullopt},
      {"AAPL?x=1.US", std::nullopt},
      {"A%2F.US", std::nullopt},
      {"A B.US", std::nullopt},
      {"苹果.US", std::nullopt}};
  for (const auto& [code, want] : cases) EXPECT_EQ(to_yahoo_symbol(code), want) << code;
  // The path check admits '=' and lower case, which the code mapping does not, so a ready Yahoo
  // symbol such as this one can still be charted.
  EXPECT_EQ(yahoo_chart_path("EURUSD=X"), "/v8/finance/chart/EURUSD=X");
  // The dots-only names consist of permitted characters and need their own refusal; the escaped
  // form fails because '%' is not in the set.
  for (const char* bad : {"", ".", "..", "a/b", "a?b", "a b", "%2e%2e"}) EXPECT_FALSE(yahoo_chart_path(bad)) << bad;
  EXPECT_TRUE(is_non_digit_present("00a"));
  EXPECT_FALSE(is_non_digit_present("0700"));
  EXPECT_FALSE(is_non_digit_present(""));
}

// Follows one code from its mapping through the request and the decoded answer to the finished
// quote, then looks at what the server received.
TEST(YahooQuotes, RealChartAnswerThroughTheFake) {
  FakeServer server;
  server.on_get("/v8/finance/chart/AAPL",
                Reply::file(kFixtures + "/chart_AAPL_2020-01-02_daily.json", "application/json;charset=utf-8"));
  const auto client = client_for(server);
  auto r = run_await(fetch_yahoo_snapshots(client, {"AAPL.US"}));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  const auto& q = (*r)[0];
  EXPECT_EQ(q.thscode, "AAPL.US");
  EXPECT_EQ(q.ticker, "AAPL");
  EXPECT_EQ(q.last_price, 160.55);
  EXPECT_EQ(q.prev_price, 73.412);
  EXPECT_EQ(q.open_price, 160.55);  // no regularMarketOpen: the price
  EXPECT_EQ(q.high_price, 160.55);
  EXPECT_EQ(q.low_price, 160.55);
  EXPECT_EQ(q.volume, 0.0);
  // The expected change is written as the same subtraction the parser does, so no rounded literal
  // is needed; the ratio is that change over the previous price, in percent.
  EXPECT_DOUBLE_EQ(q.price_change, 160.55 - 73.412);
  EXPECT_DOUBLE_EQ(q.price_change_ratio_pct, (160.55 - 73.412) / 73.412 * 100);
  EXPECT_EQ(q.turnover, 0.0);
  // The answer gives seconds and the quote holds milliseconds, hence the three extra zeros.
  EXPECT_EQ(q.timestamp, 1'637'355'602'000);

  const auto req = server.requests().at(0);
  EXPECT_EQ(req.target, "/v8/finance/chart/AAPL?range=2d&interval=1d");
  EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36");
  EXPECT_FALSE(req.header("Referer"));
}

TEST(YahooQuotes, MetaRules) {
  const std::int64_t now = 42;
  struct Case {
    const char* name;
    json meta;
    std::optional<std::string> error;
  };
  // A price must be a JSON number above zero. The text "10" is not converted, and a meta that is
  // not an object fails with the same message as a missing price.
  const Case failing[] = {
      {"no price", {{"chartPreviousClose", 1}}, "Yahoo 快照 aapl.us 缺少有效价格"},
      {"zero", {{"regularMarketPrice", 0}}, "Yahoo 快照 aapl.us 缺少有效价格"},
      {"negative", {{"regularMarketPrice", -1}}, "Yahoo 快照 aapl.us 缺少有效价格"},
      {"text", {{"regularMarketPrice", "10"}}, "Yahoo 快照 aapl.us 缺少有效价格"},
      {"meta not object", json::array({1}), "Yahoo 快照 aapl.us 缺少有效价格"},
  };
  for (const auto& c : failing) {
    auto r = parse_yahoo_snapshot(meta_answer(c.meta), "aapl.us", now);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), *c.error) << c.name;
  }
  // A null result, a result without meta and an answer that is an array end at the same message,
  // because the lookup yields nothing at whichever level it breaks off.
  for (const char* body : {R"({"chart":{"result":null}})", R"({"chart":{"result":[{}]}})", "[]"})
    EXPECT_EQ(parse_yahoo_snapshot(json::parse(body), "X.US", now).error(), "Yahoo 快照未返回 X.US meta");

  // A present but null chartPreviousClose is chosen, and not usable: the price stands in.
  auto q = parse_yahoo_snapshot(
      meta_answer({{"regularMarketPrice", 10}, {"chartPreviousClose", nullptr}, {"previousClose", 8}}), "aapl.us", now);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->thscode, "aapl.us");
  // The ticker is the part before the dot in the caller's own spelling; the parser does not change
  // its case.
  EXPECT_EQ(q->ticker, "aapl");
  EXPECT_EQ(q->prev_price, 10.0);
  EXPECT_EQ(q->price_change, 0.0);
  EXPECT_EQ(q->price_change_ratio_pct, 0.0);
  EXPECT_EQ(q->timestamp, now);

  // Without chartPreviousClose the 8 of previousClose is used. The missing day high and low come
  // from price 10 and open 12, giving 12 and 10, and the fractional volume is kept as it is.
  q = parse_yahoo_snapshot(meta_answer({{"regularMarketPrice", 10},
                                        {"previousClose", 8},
                                        {"regularMarketOpen", 12},
                                        {"regularMarketTime", 1'700'000'000},
                                        {"regularMarketVolume", 5.5}}),
                           "AAPL.US", now);
  EXPECT_EQ(q->prev_price, 8.0);
  EXPECT_EQ(q->high_price, 12.0);  // no day high: larger of price and open
  EXPECT_EQ(q->low_price, 10.0);
  EXPECT_EQ(q->volume, 5.5);
  EXPECT_EQ(q->timestamp, 1'700'000'000'000);

  // Times that give way to now: exactly 1,000,000,000, since the bound itself is excluded, a
  // fraction, a number written as text, and null.
  for (const json& t : {json(1'000'000'000), json(1'700'000'000.5), json("1700000000"), json(nullptr)})
    EXPECT_EQ(
        parse_yahoo_snapshot(meta_answer({{"regularMarketPrice", 1}, {"regularMarketTime", t}}), "A", now)->timestamp,
        now)
        << t;
  EXPECT_EQ(
      parse_yahoo_snapshot(meta_answer({{"regularMarketPrice", 1}, {"regularMarketVolume", -3}}), "A", now)->volume,
      0.0);
}

// Seven codes are one more than a group holds, which makes the grouping visible in the elapsed
// time.
TEST(YahooQuotes, GroupsOfSixAndTheirFailures) {
  FakeServer server;
  using namespace std::chrono_literals;
  std::vector<std::string> codes;
  for (const char* t : {"A", "B", "C", "D", "E", "F", "G"}) {
    codes.push_back(std::string(t) + ".US");
    Reply r = Reply::json(meta_answer({{"regularMarketPrice", 1}}).dump());
    // The delay has to be long compared with the local round trip, or the time bounds below would
    // say nothing about how many requests overlap.
    r.delay = 300ms;
    server.on_get(std::string("/v8/finance/chart/") + t, r);
  }
  const auto client = client_for(server);
  const auto start = std::chrono::steady_clock::now();
  auto r = run_await(fetch_yahoo_snapshots(client, codes));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ((*r)[i].thscode, codes[i]);
  // Six at once, then the seventh: two rounds of the reply delay, not one and not seven.
  EXPECT_GE(took, 600ms);
  // Seven requests in sequence would need at least 2,100 ms, so this bound rules that out and
  // still leaves 900 ms of slack over two rounds.
  EXPECT_LT(took, 1500ms);

  // A code without symbol is left out; failing codes too; the quotes keep their order.
  server.on_get("/v8/finance/chart/BAD", Reply::text("<html>busy</html>", "text/html", 503));
  // One good quote is enough for success: the 503 of BAD and the code without a Yahoo symbol leave
  // no trace in the answer.
  auto mixed = run_await(fetch_yahoo_snapshots(client, {"BAD.US", "BTCUSDT.CRYPTO", "G.US"}));
  ASSERT_TRUE(mixed) << mixed.error();
  ASSERT_EQ(mixed->size(), 1u);
  EXPECT_EQ((*mixed)[0].thscode, "G.US");

  // With no quote at all, the text of the last failed request comes back. In the next line neither
  // code maps to a symbol, so no request fails and the general text is used.
  EXPECT_EQ(run_await(fetch_yahoo_snapshots(client, {"BAD.US"})).error(), "Yahoo 快照 HTTP 503");
  EXPECT_EQ(run_await(fetch_yahoo_snapshots(client, {"EURUSD.FX", "../x.US"})).error(), "Yahoo 快照未返回有效数据");
  EXPECT_TRUE(run_await(fetch_yahoo_snapshots(client, {}))->empty());

  // The body starts with an escape character. The decoding error may describe the body, but must
  // not pass that control character on to a log or terminal.
  server.on_get("/v8/finance/chart/NOTJSON", Reply::text("\x1b[2J<html>oops</html>", "text/html"));
  const auto bad = run_await(fetch_yahoo_snapshots(client, {"NOTJSON.US"})).error();
  EXPECT_TRUE(bad.starts_with("解析 Yahoo 快照 JSON 失败: ")) << bad;
  EXPECT_EQ(bad.find('\x1b'), std::string::npos);

  // The body is JSON here, yet the status decides: an HTTP failure is reported before anything is
  // decoded.
  server.on_get("/v8/finance/chart/GONE", Reply::file(kFixtures + "/chart_not_found.json", "application/json", 404));
  EXPECT_EQ(run_await(fetch_yahoo_snapshots(client, {"GONE.US"})).error(), "Yahoo 快照 HTTP 404");
  // Called directly, the fetch has no code mapping in front of it, so the path check has to refuse
  // the symbol itself.
  EXPECT_EQ(run_await(fetch_yahoo_snapshot(client, "../AAPL", "AAPL.US")).error(),
            "Yahoo 快照请求失败: invalid symbol");

  YahooSettings closed;
  // No server is expected on this local port, so the connection fails and the request text with
  // its connection reason comes back.
  closed.base_url = "http://127.0.0.1:9";
  const auto down = build_yahoo_client(closed).value();
  EXPECT_EQ(run_await(fetch_yahoo_snapshots(down, {"AAPL.US"})).error(), "Yahoo 快照请求失败: 无法连接服务器");
}

// The same answer is read under three adjustment names: "none" gives the raw prices, "forward"
// scales them by adjclose, and "backward" leaves them raw as well.
TEST(YahooBars, RealDailyAnswerWithAndWithoutAdjustment) {
  const json answer = fixture_json("chart_AAPL_2020-01-02_daily.json");
  auto raw = parse_yahoo_daily_candles(answer, "none");
  ASSERT_TRUE(raw) << raw.error();
  ASSERT_EQ(raw->size(), 1u);
  // 2020-01-02 09:30 in New York: that date, at 00:00 China time.
  EXPECT_EQ((*raw)[0].date_ms, 1'577'894'400'000);
  EXPECT_EQ((*raw)[0].time, 1'577'894'400);
  EXPECT_EQ((*raw)[0].open, 74.05999755859375);
  EXPECT_EQ((*raw)[0].high, 75.1500015258789);
  EXPECT_EQ((*raw)[0].low, 73.79750061035156);
  EXPECT_EQ((*raw)[0].close, 75.0875015258789);
  EXPECT_EQ((*raw)[0].volume, 135'480'400.0);

  auto fwd = parse_yahoo_daily_candles(answer, "forward");
  // The factor is adjclose over close, about 0.98536. Close is compared exactly because the parser
  // stores adjclose itself; open and high are products and may differ in the last bits. Volume is
  // not scaled.
  const double f = 73.98847198486328 / 75.0875015258789;
  EXPECT_EQ((*fwd)[0].close, 73.98847198486328);
  EXPECT_DOUBLE_EQ((*fwd)[0].open, 74.05999755859375 * f);
  EXPECT_DOUBLE_EQ((*fwd)[0].high, 75.1500015258789 * f);
  EXPECT_EQ((*fwd)[0].volume, 135'480'400.0);
  EXPECT_EQ(parse_yahoo_daily_candles(answer, "backward")->at(0).close, 75.0875015258789);
}

TEST(YahooBars, DailyRowsOffsetsAndAdjustment) {
  const std::int64_t ny_1430 = 1'704'223'800;  // 2024-01-02 14:30 in New York (19:30 UTC)
  // Each column is one bar. The faults are spread so that a bar shows one or two rules: a text for
  // open at index 2, a high below and a low above the prices at index 3.
  const json quote = {{"open", {10, nullptr, "9", 10, 10, 10, 10}},
                      {"high", {12, 12, 12, 9, 12, 12, 12}},
                      {"low", {8, 8, 8, 11, -1, 8, 8}},
                      {"close", {10, 10, 10, 10, nullptr, 0, -5}},
                      {"volume", {100, "7", -1, 5, 5, 5, 5}}};
  // Eight times stand against seven closes, so the last time is never read. Index 1 is one minute
  // after index 0, which puts both on the same date.
  json stamps = {ny_1430, ny_1430 + 60, ny_1430 + 86'400,     ny_1430 + 2 * 86'400,
                 1.5,     nullptr,      ny_1430 + 5 * 86'400, ny_1430 + 9 * 86'400};
  json adj = {{"adjclose", {{{"adjclose", {5, 1, nullptr, 0, 1, 1, 1}}}}}};
  json answer = chart(stamps, quote, {{"meta", {{"gmtoffset", -18'000}}}});
  // Adding to the nested object keeps quote beside adjclose; passing adj to chart as an extra
  // member would have replaced it.
  answer["chart"]["result"][0]["indicators"].update(adj);

  auto bars = parse_yahoo_daily_candles(answer, "forward");
  ASSERT_TRUE(bars) << bars.error();
  // Index 1 shares index 0's date (first stays); 4 and 5 have bad times; 6 a null close;
  // timestamps beyond the close array have no bar.
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].date_ms, 1'704'124'800'000);  // 2024-01-02 00:00 China time
  // The factor is 5 / 10 = 0.5, so open 10, high 12 and low 8 become 5, 6 and 4, while volume 100
  // stays.
  EXPECT_EQ((*bars)[0].open, 5.0);                   // close 10, adjclose 5: halved
  EXPECT_EQ((*bars)[0].high, 6.0);
  EXPECT_EQ((*bars)[0].low, 4.0);
  EXPECT_EQ((*bars)[0].close, 5.0);
  EXPECT_EQ((*bars)[0].volume, 100.0);
  EXPECT_EQ((*bars)[1].close, 10.0);  // adjclose null: unscaled
  EXPECT_EQ((*bars)[1].open, 10.0);   // open "9" is a text, not a number: the close
  EXPECT_EQ((*bars)[1].volume, 0.0);  // volume -1
  EXPECT_EQ((*bars)[2].close, 10.0);  // adjclose 0: unscaled
  EXPECT_EQ((*bars)[2].high, 10.0);   // high 9 below open and close
  EXPECT_EQ((*bars)[2].low, 10.0);    // low 11 above them
  EXPECT_EQ(parse_yahoo_daily_candles(answer, "none")->at(0).close, 10.0);

  // The same instant without gmtoffset (New York assumed) has the same date; an offset
  // outside a day is replaced by China time, which moves it to the next date.
  json one = chart({ny_1430}, {{"close", {10}}});
  EXPECT_EQ(parse_yahoo_daily_candles(one, "none")->at(0).date_ms, 1'704'124'800'000);
  // 90,000 seconds is 25 hours, beyond the accepted 86,399 in either direction.
  one["chart"]["result"][0]["meta"] = {{"gmtoffset", 90'000}};
  EXPECT_EQ(parse_yahoo_daily_candles(one, "none")->at(0).date_ms, 1'704'124'800'000 + 86'400'000);
}

TEST(YahooBars, IntradayOrderAndFailureTexts) {
  // The times arrive unsorted and 100 comes twice, with closes 1 and 9. The result must be 100,
  // 200, 300, and the row that stood first in the answer must win.
  auto bars =
      parse_yahoo_intraday_candles(chart({300, 100, 200, 100}, {{"close", {3, 1, 2, 9}}, {"open", {3, 1, 2, 9}}}));
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].time, 100);
  // Minute bars keep their instant: the milliseconds are the seconds times 1,000, with no rounding
  // to a day.
  EXPECT_EQ((*bars)[0].date_ms, 100'000);
  EXPECT_EQ((*bars)[0].close, 1.0);  // the first of the repeated time
  EXPECT_EQ((*bars)[2].time, 300);

  // Times whose milliseconds do not fit 64 bits are skipped, not wrapped.
  auto huge = parse_yahoo_intraday_candles(chart({9'300'000'000'000'000, 100}, {{"close", {1, 2}}}));
  ASSERT_EQ(huge->size(), 1u);
  EXPECT_EQ((*huge)[0].time, 100);
  EXPECT_EQ(parse_yahoo_daily_candles(chart({INT64_MAX}, {{"close", {1}}}), "none").error(), "Yahoo 日K未返回有效数据");

  // Each body gets further than the one before: no result, no timestamp array, no quote, no
  // closes, and finally a close of zero. Both parsers must stop at the same step and differ only
  // in their texts.
  struct Case {
    const char* body;
    const char* daily;
    const char* minute;
  } cases[] = {
      {R"({"chart":{"result":[]}})", "Yahoo 日K未返回 chart.result", "Yahoo 分钟K未返回 chart.result"},
      {R"({"chart":{"result":[{"timestamp":{}}]}})", "Yahoo 日K缺少 timestamp 数组", "Yahoo 分钟K缺少 timestamp 数组"},
      {R"({"chart":{"result":[{"timestamp":[1]}]}})", "Yahoo 日K缺少 indicators.quote",
       "Yahoo 分钟K缺少 indicators.quote"},
      {R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[{}]}}]}})", "Yahoo 日K未返回有效数据",
       "Yahoo 分钟K未返回有效数据"},
      {R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[{"close":[0]}]}}]}})", "Yahoo 日K未返回有效数据",
       "Yahoo 分钟K未返回有效数据"},
  };
  for (const auto& c : cases) {
    const json j = json::parse(c.body);
    EXPECT_EQ(parse_yahoo_daily_candles(j, "forward").error(), c.daily) << c.body;
    EXPECT_EQ(parse_yahoo_intraday_candles(j).error(), c.minute) << c.body;
  }
  EXPECT_EQ(parse_yahoo_daily_candles(fixture_json("chart_not_found.json"), "none").error(),
            "Yahoo 日K未返回 chart.result");
}

TEST(YahooSearch, RealAnswerThroughTheFake) {
  FakeServer server;
  server.on_get("/v1/finance/search", Reply::file(kFixtures + "/search_BABA.json", "application/json"));
  const auto client = client_for(server);
  // The spaces around the query are trimmed, and '&', '/' and '#' are percent-encoded, so the text
  // stays one parameter and cannot start another or cut the query short.
  auto r = run_await(search_yahoo_tickers(client, "  BABA & co/../#x "));
  ASSERT_TRUE(r) << r.error();
  const std::vector<TickerInfo> want = {{"BABA.US", "BABA", "Alibaba Group Holding Limited", "US", "STOCK", "USD"},
                                        {"09988.HK", "09988", "BABA-SW", "HK", "STOCK", "HKD"}};
  EXPECT_EQ(*r, want);  // PNK, MEX, BUE and the non-quote entries are left out
  const auto req = server.requests().at(0);
  EXPECT_EQ(req.path, "/v1/finance/search");
  EXPECT_EQ(req.target, "/v1/finance/search?q=BABA%20%26%20co%2F..%2F%23x&quotesCount=15&newsCount=0&listsCount=0");
  EXPECT_EQ(req.param("q"), "BABA & co/../#x");

  // The ideographic space counts as blank too. The empty query is answered without a request,
  // which the unchanged request count proves.
  EXPECT_TRUE(run_await(search_yahoo_tickers(client, " \u3000 "))->empty());
  EXPECT_EQ(server.request_count(), 1u);

  server.on_get("/v1/finance/search", Reply::file(kFixtures + "/error_429.html", "text/html", 429));
  EXPECT_EQ(run_await(search_yahoo_tickers(client, "x")).error(), "Yahoo 搜索 HTTP 429");
  // The same page, now without the 429 status, gets as far as the JSON decoder and fails there
  // instead.
  server.on_get("/v1/finance/search", Reply::file(kFixtures + "/error_429.html", "text/html"));
  const auto bad = run_await(search_yahoo_tickers(client, "x")).error();
  EXPECT_TRUE(bad.starts_with("解析 Yahoo 搜索 JSON 失败: ")) << bad;
  // As with quotes, a control character must not reach the error text.
  EXPECT_EQ(bad.find('\a'), std::string::npos);

  YahooSettings closed;
  closed.base_url = "http://127.0.0.1:9";
  EXPECT_EQ(run_await(search_yahoo_tickers(build_yahoo_client(closed).value(), "x")).error(),
            "Yahoo 搜索请求失败: 无法连接服务器");
}

TEST(YahooSearch, EntryRules) {
  // The first four entries are kept and show one mapping each: dash to dot, padding to five
  // digits, .SS to .SH, and .SZ unchanged. The rest fall out for a fund type, an unlisted
  // exchange, no exchange, a numeric symbol and an entry that is no object.
  const json answer = {
      {"quotes",
       json::array({{{"quoteType", "EQUITY"}, {"symbol", "BRK-B"}, {"exchange", "NMS"}, {"shortname", "Berkshire"}},
                    {{"quoteType", "EQUITY"}, {"symbol", "700.HK"}, {"exchange", "HKG"}, {"longname", "Tencent"}},
                    {{"quoteType", "ETF"},
                     {"symbol", "510300.SS"},
                     {"exchange", "SHH"},
                     {"shortname", nullptr},
                     {"longname", "CSI"}},
                    {{"quoteType", "INDEX"}, {"symbol", "399001.SZ"}, {"exchange", "SHZ"}},
                    {{"quoteType", "MUTUALFUND"}, {"symbol", "X"}, {"exchange", "NMS"}},
                    {{"quoteType", "EQUITY"}, {"symbol", "Y"}, {"exchange", "LSE"}},
                    {{"quoteType", "EQUITY"}, {"symbol", "Z"}},
                    {{"quoteType", "EQUITY"}, {"symbol", 5}, {"exchange", "NMS"}},
                    "not an object"})}};
  const std::vector<TickerInfo> want = {
      {"BRK.B.US", "BRK.B", "Berkshire", "US", "STOCK", "USD"},
      {"00700.HK", "00700", "Tencent", "HK", "STOCK", "HKD"},
      {"510300.SH", "510300", "510300.SS", "SH", "ETF", "CNY"},  // null shortname chosen: the symbol
      {"399001.SZ", "399001", "399001.SZ", "SZ", "INDEX", "CNY"}};
  EXPECT_EQ(parse_yahoo_search_results(answer), want);
  // Search has no error for an answer of the wrong shape: "quotes" as an object and an array at
  // the top both give an empty list.
  EXPECT_TRUE(parse_yahoo_search_results(json::parse(R"({"quotes":{}})")).empty());
  EXPECT_TRUE(parse_yahoo_search_results(json::array()).empty());
}
