
/*
 * Checks the crypto source at two levels: the fetches run against a fake HTTP server, while the
 * parsers, symbol functions and pair search are called directly on small inputs. The fetch tests
 * compare the request targets the server saw, the returned values and, for candles, the provider
 * health and the text on stderr. Health carries over from one call to the next, so the number and
 * order of calls made with one `ProviderHealth` decide whether Binance is asked at all.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "providers/crypto/crypto_client.hpp"
#include "providers/crypto/crypto_pairs.hpp"
#include "providers/crypto/crypto_parsers.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using nlohmann::json;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

// The build has to define this macro as the fixture directory.
const std::string kFixtures = QUORVEL_FIXTURE_DIR;

// The status is free so that an error body can be served with its own code, such as 418.
Reply fixture(const std::string& name, int status = 200) {
  return Reply::file(kFixtures + "/" + name, "application/json", status);
}

// One fake for both services: Binance and OKX paths never collide.
CryptoClient client_for(const FakeServer& s) {
  CryptoSettings settings;
  settings.binance_base_url = settings.okx_base_url = s.base_url();
  auto c = build_crypto_client(settings);
  // Throwing ends the test at once, since nothing can be fetched without a client.
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

// The result points into `rows`. With a temporary snapshot it is valid only until the end of the
// full expression; to keep a row longer, copy it.
const ProviderHealthStatus& row(const std::vector<ProviderHealthStatus>& rows, std::string_view key) {
  for (const auto& r : rows)
    if (r.provider == key) return r;
  throw std::runtime_error("no row");
}

// Health is passed in by the caller, so a test chooses whether failures add up across calls. The
// defaults ask for daily bars at the highest limit Binance gets.
Result<CandleList> candles(const CryptoClient& c, ProviderHealth& h, std::string code = "BTCUSDT.CRYPTO",
                           std::string tf = "1d", std::uint64_t limit = 1000,
                           std::optional<std::int64_t> end = std::nullopt) {
  return run_await(fetch_crypto_candles(c, std::move(code), std::move(tf), limit, end, h));
}

}  // namespace

TEST(CryptoSymbols, NormalizedSymbolsAndOkxIds) {
  // Only '-', '/' and the suffix are removed: the underscore of "btc_usdt" stays, and a doubled
  // suffix goes completely.
  const std::pair<const char*, const char*> norm[] = {{" btc-usdt.crypto ", "BTCUSDT"},
                                                      {"ETH/BTC", "ETHBTC"},
                                                      {"BTCUSDT.CRYPTO.CRYPTO", "BTCUSDT"},
                                                      {"btc_usdt", "BTC_USDT"},
                                                      {"BTCUSDT", "BTCUSDT"}};
  for (const auto& [in, want] : norm) EXPECT_EQ(normalize_crypto_symbol(in), want) << in;
  // USDT and BTC alone would leave no base, and EUR is not a known quote currency, so these
  // symbols come back unchanged.
  const std::pair<const char*, const char*> okx[] = {{"BTCUSDT.CRYPTO", "BTC-USDT"},
                                                     {"ETHBTC", "ETH-BTC"},
                                                     {"BTCETH", "BTC-ETH"},
                                                     {"BTCUSD", "BTC-USD"},
                                                     {"XUSDC", "X-USDC"},
                                                     {"USDT", "USDT"},
                                                     {"BTC", "BTC"},
                                                     {"DOGEEUR", "DOGEEUR"}};
  for (const auto& [in, want] : okx) EXPECT_EQ(to_okx_inst_id(in), want) << in;
}

TEST(CryptoCandles, BinanceAnswersThroughTheFake) {
  FakeServer server;
  server.on_get("/api/v3/klines", fixture("binance_klines_doc.json"));
  const auto client = client_for(server);
  ProviderHealth health;
  auto bars = candles(client, health);
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 1u);
  // The fields are the start in seconds and in milliseconds, open, high, low, close, volume and
  // quote volume.
  const Candle want{1'499'040'000, 1'499'040'000'000, 0.0163479,        0.8,
                    0.015758,      0.015771,          148'976.11427815, 2'434.19055334};
  EXPECT_EQ((*bars)[0], want);
  const auto req = server.requests().at(0);
  // The whole target is compared, which pins the parameter order too. No endTime appears because
  // none was given.
  EXPECT_EQ(req.target, "/api/v3/klines?symbol=BTCUSDT&interval=1d&limit=1000");
  EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");
  // A recorded success shows as a latency. The okx row exists in the snapshot even before its
  // first request.
  EXPECT_TRUE(row(health.snapshot(), "binance").last_latency_ms.has_value());
  EXPECT_FALSE(row(health.snapshot(), "okx").last_latency_ms.has_value());  // not asked
}

TEST(CryptoCandles, RowRules) {
  const std::string body = quorvel::testing::read_fixture_file(kFixtures + "/binance_kline_edge_rows.json");
  const auto bars = parse_binance_klines(body).value();
  // 7 elements, a floating-point open time, a close of "0" and a repeated time are dropped.
  ASSERT_EQ(bars.size(), 3u);
  // The rows are in time order here, whatever their order in the answer.
  EXPECT_EQ(bars[0].date_ms, 1'700'000'000'000);
  EXPECT_EQ(bars[0].close, 1.5);  // the first of the two rows of that time
  EXPECT_EQ(bars[1].date_ms, 1'700'000'120'000);
  const Candle last{1'700'000'300, 1'700'000'300'000, 2.0, 2.5, 0.0, 2.0, 0.0, 20.0};
  EXPECT_EQ(bars[2], last);  // " 2 " trimmed, "x" and null read as 0

  // Three rows survive: 300, the 7-element 100 and "+200", whose sign is accepted. The numeric
  // 100, " 400" with its leading space, the row of 6 elements and the bare "x" are dropped.
  const auto okx = parse_okx_candle_rows(json::parse(
      R"([["300","1","1","1","3","1","1","30"],["100","1","1","1","1","1","1"],[100,"1","1","1","1","1","1","1"],
          ["+200","1","1","1","2","1","1","2"],[" 400","1","1","1","2","1","1","2"],["1","1","1","1","1","1"],"x"])"));
  ASSERT_EQ(okx.size(), 3u);
  EXPECT_EQ(okx[0].date_ms, 100);
  EXPECT_EQ(okx[0].turnover, 0.0);  // 7 elements: no quote volume
  EXPECT_EQ(okx[1].date_ms, 200);
  EXPECT_EQ(okx[2].turnover, 30.0);
}

TEST(CryptoCandles, LimitsIntervalsAndEndTime) {
  FakeServer server;
  // An empty array is a valid answer without bars, so each call below makes two requests, one per
  // service.
  server.on_get("/api/v3/klines", Reply::json("[]"));  // no usable row: on to OKX
  server.on_get("/api/v5/market/candles", fixture("okx_empty_data.json"));
  server.on_get("/api/v5/market/history-candles", fixture("okx_candles_doc.json"));
  const auto client = client_for(server);
  ProviderHealth health;
  // The cases trace the bounds and mappings: 5 is raised to 10 for both services, 5000 is cut to
  // 1000 for Binance and 300 for OKX, and the unknown "4h" becomes daily. An end time adds endTime
  // for Binance, but for OKX it changes the path to history-candles and is sent as `after`.
  struct Case {
    std::string tf;
    std::uint64_t limit;
    std::optional<std::int64_t> end;
    std::string binance, okx;
  } cases[] = {
      {"5m",
       5,
       {},
       "/api/v3/klines?symbol=ETHUSDT&interval=5m&limit=10",
       "/api/v5/market/candles?instId=ETH-USDT&bar=5m&limit=10"},
      {"60m",
       5000,
       {},
       "/api/v3/klines?symbol=ETHUSDT&interval=1h&limit=1000",
       "/api/v5/market/candles?instId=ETH-USDT&bar=1H&limit=300"},
      {"4h",
       200,
       {},
       "/api/v3/klines?symbol=ETHUSDT&interval=1d&limit=200",
       "/api/v5/market/candles?instId=ETH-USDT&bar=1D&limit=200"},
      {"15m", 300, 1'700'000'000'000, "/api/v3/klines?symbol=ETHUSDT&interval=15m&limit=300&endTime=1700000000000",
       "/api/v5/market/history-candles?instId=ETH-USDT&bar=15m&limit=300&after=1700000000000"},
  };
  // Index of the first request of the current pass; the server keeps the requests of all passes in
  // one list.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // One health object serves all passes. This works because empty Binance answers are not
    // counted as failures and so never cool it down.
    auto r = candles(client, health, "eth-usdt.crypto", c.tf, c.limit, c.end);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // an empty Binance answer is silent
    // An empty "data" array from OKX gives a successful, empty list, unlike an answer whose "data"
    // is missing or no array.
    ASSERT_TRUE(r) << r.error();
    const auto reqs = server.requests();
    // Stops the test before the two index accesses below could run past the end.
    ASSERT_EQ(reqs.size(), seen + 2);
    EXPECT_EQ(reqs[seen].target, c.binance);
    EXPECT_EQ(reqs[seen + 1].target, c.okx);
    seen += 2;
  }
  // The last answer: OKX's two rows of one time, the first kept.
  auto bars = candles(client, health, "ETHUSDT", "1m", 50, 5);
  // The end time of 5 ms sends this call to history-candles, the only route here that serves bars;
  // the fake does not filter by time.
  ASSERT_EQ(bars->size(), 1u);
  EXPECT_EQ((*bars)[0].close, 3.708);
  EXPECT_EQ((*bars)[0].turnover, 12'698'348.04828491);
  // Nothing was recorded for the empty Binance answers; every OKX answer was a success,
  // the empty "data" array included.
  EXPECT_EQ(row(health.snapshot(), "binance").last_latency_ms, std::nullopt);
  EXPECT_EQ(row(health.snapshot(), "okx").consecutive_failures, 0u);
  EXPECT_TRUE(row(health.snapshot(), "okx").last_latency_ms.has_value());
}

// Three calls share one health object: Binance fails twice and is then skipped, while OKX answers
// with bars, with a 503 and with an error object.
TEST(CryptoCandles, BinanceFailuresAreRecordedThenOkxDecides) {
  FakeServer server;
  server.on_get("/api/v3/klines", fixture("binance_418_banned.json", 418));
  // The replies are used up in this order, one for each call below.
  server.on("GET", "/api/v5/market/candles",
            {fixture("okx_candles_doc.json"), Reply::file(kFixtures + "/error_503.html", "text/html", 503),
             Reply::json(R"({"code":"51001","msg":"Instrument ID does not exist"})")});
  const auto client = client_for(server);
  ProviderHealth health;

  ::testing::internal::CaptureStderr();
  // The log line shows the code as the caller gave it, spaces included; only the request uses the
  // normalized symbol.
  auto bars = candles(client, health, " btc-usdt ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "binance 1d klines failed for  btc-usdt , trying OKX: Binance K 线 HTTP 418\n");
  ASSERT_TRUE(bars) << bars.error();
  EXPECT_EQ(bars->size(), 1u);
  // Copied, because the snapshot is gone after this statement and two checks follow.
  auto b = row(health.snapshot(), "binance");
  EXPECT_EQ(b.consecutive_failures, 1u);
  EXPECT_EQ(b.last_error, "Binance K 线 HTTP 418");
  EXPECT_TRUE(row(health.snapshot(), "okx").last_latency_ms.has_value());

  // A second failure cools Binance down; OKX failures are the answer and are counted.
  ::testing::internal::CaptureStderr();
  // Both services fail here, and the caller gets the OKX text.
  EXPECT_EQ(candles(client, health).error(), "OKX K 线 HTTP 503");
  ::testing::internal::GetCapturedStderr();
  // Two failures in a row are enough to make Binance unavailable.
  EXPECT_FALSE(row(health.snapshot(), "binance").available);
  EXPECT_EQ(row(health.snapshot(), "okx").consecutive_failures, 1u);

  // Cooling down: no Binance request, no line, OKX alone.
  const auto before = server.request_count();
  ::testing::internal::CaptureStderr();
  // The third OKX reply has status 200 but no "data", which counts as a failure.
  EXPECT_EQ(candles(client, health).error(), "OKX 返回空数据");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const auto reqs = server.requests();
  // Exactly one more request proves that Binance was skipped rather than asked and ignored.
  ASSERT_EQ(reqs.size(), before + 1);
  EXPECT_EQ(reqs.back().path, "/api/v5/market/candles");
  // The earlier success had left OKX at 0, so the 503 and this answer make 2. Binance stays at 2,
  // since a skipped attempt records nothing.
  EXPECT_EQ(row(health.snapshot(), "okx").consecutive_failures, 2u);
  EXPECT_EQ(row(health.snapshot(), "binance").consecutive_failures, 2u);
}

TEST(CryptoCandles, FailureTextsOfBothServices) {
  FakeServer server;
  const auto client = client_for(server);
  // Each case pairs a bad Binance answer with a bad OKX answer. In `[[1],2]` the short first row
  // is merely skipped, but the 2 is no row at all and fails the whole answer.
  struct Case {
    Reply binance, okx;
    std::string binance_error, okx_error;
  } cases[] = {
      {Reply::text("<html>\x1b[0m</html>", "text/html"), Reply::json(R"({"data":{}})"),
       "解析 Binance K 线失败: invalid value at byte 0", "OKX 返回空数据"},
      {Reply::json(R"({"code":-1121,"msg":"Invalid symbol."})"), Reply::json("[]"),
       "解析 Binance K 线失败: expected an array of arrays", "OKX 返回空数据"},
      {Reply::json("[[1],2]"), Reply::text("not json", "text/plain"),
       "解析 Binance K 线失败: expected an array of arrays", "解析 OKX K 线失败: invalid literal at byte 0"},
  };
  for (auto& c : cases) {
    server.on_get("/api/v3/klines", c.binance);
    server.on_get("/api/v5/market/candles", c.okx);
    // Fresh for each case: with a shared one, the second failure would cool Binance down and the
    // third case would print no stderr line.
    ProviderHealth health;
    ::testing::internal::CaptureStderr();
    auto r = candles(client, health);
    const std::string line = ::testing::internal::GetCapturedStderr();
    // The result carries only the OKX text; the Binance text is found in health and on stderr.
    EXPECT_EQ(r.error(), c.okx_error);
    EXPECT_EQ(row(health.snapshot(), "binance").last_error, c.binance_error);
    EXPECT_EQ(row(health.snapshot(), "okx").last_error, c.okx_error);
    EXPECT_NE(line.find(c.binance_error), std::string::npos) << line;
  }
  CryptoSettings closed;
  // Nothing is expected to listen on this local port, so connecting fails for both services.
  closed.binance_base_url = closed.okx_base_url = "http://127.0.0.1:9";
  ProviderHealth health;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(candles(build_crypto_client(closed).value(), health).error(), "OKX K 线请求失败: 无法连接服务器");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "binance 1d klines failed for BTCUSDT.CRYPTO, trying OKX: Binance K 线请求失败: 无法连接服务器\n");
}

TEST(CryptoCandles, HostileCodesStayOneQueryValue) {
  FakeServer server;
  server.on_get("/api/v3/klines", fixture("binance_klines_doc.json"));
  const auto client = client_for(server);
  ProviderHealth health;
  ::testing::internal::CaptureStderr();
  // The code holds characters that have a meaning in a URL, and a line feed. Normalizing removes
  // the suffix and upper-cases the rest but keeps all of them.
  ASSERT_TRUE(candles(client, health, "BTC&interval=1m#x?y=%2F\n.CRYPTO"));
  ::testing::internal::GetCapturedStderr();
  const auto req = server.requests().at(0);
  EXPECT_EQ(req.path, "/api/v3/klines");
  // An unencoded '&' would add a second interval and an unencoded '#' would end the query; three
  // parameters show that neither happened.
  EXPECT_EQ(req.params.size(), 3u);
  EXPECT_EQ(req.param("symbol"), "BTC&INTERVAL=1M#X?Y=%2F\n");
  EXPECT_EQ(req.param("interval"), "1d");
  // The percent sign is itself encoded, so the "%2F" of the code travels as "%252F" and decodes
  // back to the same text.
  EXPECT_EQ(req.target, "/api/v3/klines?symbol=BTC%26INTERVAL%3D1M%23X%3FY%3D%252F%0A&interval=1d&limit=1000");
}

TEST(CryptoQuotes, BinanceTickersThroughTheFake) {
  FakeServer server;
  server.on_get("/api/v3/ticker/24hr", fixture("binance_ticker_24hr_doc.json"));
  const auto client = client_for(server);
  // The quotation mark in the second code checks that the list is sent as properly escaped JSON.
  auto r = run_await(fetch_binance_tickers(client, {"bnb-btc.crypto", "ETH\"BTC"}));
  ASSERT_TRUE(r) << r.error();
  // Two codes were asked for, but the quotes come from the elements of the answer, and the fixture
  // yields one.
  ASSERT_EQ(r->size(), 1u);
  const auto& q = (*r)[0];
  EXPECT_EQ(q.thscode, "BNBBTC.CRYPTO");
  EXPECT_EQ(q.ticker, "BNBBTC");
  EXPECT_EQ(q.last_price, 4.000002);
  EXPECT_EQ(q.price_change, -94.999998);
  EXPECT_EQ(q.price_change_ratio_pct, -95.96);
  EXPECT_EQ(q.open_price, 99.0);
  EXPECT_EQ(q.high_price, 100.0);
  EXPECT_EQ(q.low_price, 0.1);
  // A positive previous close wins over the open of 99.
  EXPECT_EQ(q.prev_price, 0.10002);
  EXPECT_EQ(q.volume, 8913.3);
  EXPECT_EQ(q.turnover, 15.3);
  EXPECT_EQ(q.timestamp, 1'499'869'899'040);
  EXPECT_EQ(server.requests().at(0).param("symbols"), R"(["BNBBTC","ETH\"BTC"])");

  // An empty list is not short-cut: the request is still made, with an empty JSON array.
  ASSERT_TRUE(run_await(fetch_binance_tickers(client, {})));
  EXPECT_EQ(server.requests().at(1).param("symbols"), "[]");
}

TEST(CryptoQuotes, BinanceTickerElementRules) {
  const auto quotes = parse_binance_tickers(json::parse(R"([
      {"lastPrice":"1"},
      {"symbol":"","lastPrice":"1"},
      {"symbol":"A","lastPrice":"0"},
      {"symbol":"B","lastPrice":"x"},
      {"symbol":"C","lastPrice":true},
      {"symbol":"D","lastPrice":" 5 ","prevClosePrice":"0","openPrice":"100","closeTime":1.5e12},
      {"symbol":"E","lastPrice":7}])"));
  // The first five elements fall out for a missing or empty symbol or for a last price of "0", "x"
  // or true; D and E remain.
  ASSERT_EQ(quotes.size(), 2u);
  EXPECT_EQ(quotes[0].ticker, "D");
  EXPECT_EQ(quotes[0].prev_price, 100.0);  // no previous close: the open as read
  EXPECT_EQ(quotes[0].high_price, 5.0);    // missing high: the last price
  // The closeTime 1.5e12 is a floating-point number and is not taken as a time.
  EXPECT_EQ(quotes[0].timestamp, std::nullopt);
  // E has neither a previous close nor an open, so 0 remains here, while its open below takes the
  // last price.
  EXPECT_EQ(quotes[1].prev_price, 0.0);
  EXPECT_EQ(quotes[1].open_price, 7.0);
}

TEST(CryptoQuotes, OkxTickerAndFailures) {
  FakeServer server;
  server.on_get("/api/v5/market/ticker", fixture("okx_ticker_doc.json"));
  const auto client = client_for(server);
  auto q = run_await(fetch_okx_ticker(client, "btcusd.crypto"));
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(q->thscode, "BTCUSD.CRYPTO");
  EXPECT_EQ(q->last_price, 9999.99);
  EXPECT_EQ(q->open_price, 9000.0);
  EXPECT_EQ(q->prev_price, 9000.0);
  // Change and ratio are computed, so they are compared with a rounding tolerance; the fields read
  // straight from the answer must be equal.
  EXPECT_DOUBLE_EQ(q->price_change, 999.99);
  EXPECT_DOUBLE_EQ(q->price_change_ratio_pct, 999.99 / 9000 * 100);
  EXPECT_EQ(q->high_price, 10000.0);
  EXPECT_EQ(q->low_price, 8888.88);
  EXPECT_EQ(q->volume, 2222.0);
  EXPECT_EQ(q->turnover, 2222.0);
  EXPECT_EQ(q->timestamp, 1'597'026'383'085);
  EXPECT_EQ(server.requests().at(0).target, "/api/v5/market/ticker?instId=BTC-USD");

  // With an open of 0 there is nothing to divide by, so the ratio is 0 instead of infinity.
  auto zero = parse_okx_ticker(json::parse(R"({"data":[{"last":"5","open24h":"0","ts":1597026383085}]})"), "X");
  EXPECT_EQ(zero->price_change_ratio_pct, 0.0);
  EXPECT_EQ(zero->prev_price, 0.0);
  EXPECT_EQ(zero->timestamp, std::nullopt);  // digits as a JSON number: no time
  // A last price that is not above 0 (or none) is no quote, as with Binance.
  for (const char* body : {R"({"data":[7]})", R"({"data":[{"last":"0","open24h":"5"}]})", R"({"data":[{"last":"-1"}]})",
                           R"({"data":[{"open24h":"5"}]})"})
    EXPECT_EQ(parse_okx_ticker(json::parse(body), "X").error(), "OKX 未返回有效现价") << body;

  // An empty array, a missing "data", a "data" object and a top-level array all end in the same
  // error.
  for (const char* body : {R"({"data":[]})", R"({"code":"0"})", R"({"data":{}})", "[]"})
    EXPECT_EQ(parse_okx_ticker(json::parse(body), "X").error(), "OKX 返回空快照") << body;
  // Setting the path again replaces its earlier reply.
  server.on_get("/api/v5/market/ticker", Reply::file(kFixtures + "/error_503.html", "text/html", 503));
  EXPECT_EQ(run_await(fetch_okx_ticker(client, "BTCUSDT")).error(), "OKX 快照 HTTP 503");
  server.on_get("/api/v3/ticker/24hr", fixture("binance_418_banned.json", 418));
  EXPECT_EQ(run_await(fetch_binance_tickers(client, {"BTCUSDT"})).error(), "Binance 快照 HTTP 418");
  // A single object is valid JSON, but the fetch demands an array; `parse_binance_tickers` alone
  // would return an empty list for it.
  server.on_get("/api/v3/ticker/24hr", Reply::json(R"({"symbol":"BTCUSDT"})"));
  EXPECT_EQ(run_await(fetch_binance_tickers(client, {"BTCUSDT"})).error(), "解析 Binance 快照失败: expected an array");
}

TEST(CryptoSearch, PairsAndFreePairs) {
  // Reduces each hit to its code and currency, which keeps the expected lists short and still
  // checks their order.
  auto search = [](std::string_view q) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& t : search_crypto_pairs(q)) out.emplace_back(t.thscode, t.currency);
    return out;
  };
  using V = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(search("btc"), (V{{"BTCUSDT.CRYPTO", "USDT"}, {"ETHBTC.CRYPTO", "BTC"}}));
  // The first two rows match because their aliases BTC and ETH are contained in the key. The third
  // is the exact symbol, so ETHBTC is listed once.
  EXPECT_EQ(search("ETHBTC"), (V{{"BTCUSDT.CRYPTO", "USDT"}, {"ETHUSDT.CRYPTO", "USDT"}, {"ETHBTC.CRYPTO", "BTC"}}));
  EXPECT_EQ(search("sol"), (V{{"SOLUSDT.CRYPTO", "USDT"}}));
  // The first row matches by alias, the ETHBTC row by its display name.
  EXPECT_EQ(search("比特币"), (V{{"BTCUSDT.CRYPTO", "USDT"}, {"ETHBTC.CRYPTO", "BTC"}}));
  // A lone dash matches every row of the table.
  EXPECT_EQ(search("-").size(), 17u);
  EXPECT_EQ(search("xusdc"), (V{{"XUSDC.CRYPTO", "USDT"}}));
  // The key loses the dash and equals the row's symbol, so no extra pair is added.
  EXPECT_EQ(search("doge-usdt"), (V{{"DOGEUSDT.CRYPTO", "USDT"}}));
  EXPECT_TRUE(search("").empty());
  const auto arb = search_crypto_pairs("arb/usdt");
  ASSERT_EQ(arb.size(), 1u);
  // No row matches, so the only hit is built from the key, which also supplies the name.
  EXPECT_EQ(arb[0], (TickerInfo{"ARBUSDT.CRYPTO", "ARBUSDT", "ARBUSDT (加密货币)", "BINANCE", "crypto", "USDT"}));
  // Looks for one code only, since table rows may still match: "xbtc" contains the alias BTC.
  auto no_free_pair = [&](std::string_view q, const std::string& code) {
    for (const auto& [c, cur] : search(q))
      if (c == code) return false;
    return true;
  };
  EXPECT_TRUE(no_free_pair("xbtc", "XBTC.CRYPTO"));          // four characters
  EXPECT_TRUE(no_free_pair("ab_cusdt", "AB_CUSDT.CRYPTO"));  // '_' is not a letter or digit
  // Long enough in bytes and ending in USDT, this key is refused only for its Chinese character.
  EXPECT_TRUE(no_free_pair("币usdt", "币USDT.CRYPTO"));
  EXPECT_EQ(search_crypto_pairs("sol")[0].name, "Solana / USDT");
}
