// Batch closes and exchange lists against a fake TickFlow server.
#include <chrono>

#include <gtest/gtest.h>

#include "providers/tickflow/batch_close.hpp"
#include "providers/tickflow/exchange_instruments.hpp"
#include "providers/tickflow/tests/tickflow_test_support.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using namespace std::chrono_literals;

namespace {

// Moves the codes into the call, so a test that needs its list afterwards passes a copy.
Result<std::vector<QuoteSnapshot>> batch(const TickFlowClient& c, std::vector<std::string> codes) {
  return run_await(fetch_tickflow_batch_close(c, std::move(codes)));
}

ExchangeInstruments list(const TickFlowClient& c, std::string exchange) {
  return run_await(fetch_exchange_instruments(c, std::move(exchange)));
}

}  // namespace

TEST(TickFlowBatchClose, QuotesFromTheLastTwoBars) {
  FakeServer server;
  server.on_get("/v1/klines/batch", Reply::json(tickflow_fixture("klines_batch.json")));
  const auto client = tickflow_client_for(server);
  const auto r = batch(*client, {"600519.SH", "AAPL.US", "00700.HK", "NOPE.SH", "600519.SH"});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 4u);  // NOPE.SH is not in the answer; 600519.SH twice
  // Quotes come back in request order, so the tests can index them.
  const QuoteSnapshot& moutai = (*r)[0];
  EXPECT_EQ(moutai.thscode, "600519.SH");
  EXPECT_EQ(moutai.ticker, "600519");
  // Doubles are compared exactly here, so the derived expectations repeat the arithmetic instead
  // of giving a rounded result such as 3.84 for the change.
  EXPECT_EQ(moutai.last_price, 1470.5);
  EXPECT_EQ(moutai.prev_price, 1466.66);
  EXPECT_EQ(moutai.price_change, 1470.5 - 1466.66);
  EXPECT_EQ(moutai.price_change_ratio_pct, (1470.5 - 1466.66) / 1466.66 * 100);
  // The Shanghai volume is expected at a hundred times 281.01, while the US volume below is
  // expected as a plain 246421353.
  EXPECT_EQ(moutai.volume, 281.01 * 100);
  EXPECT_EQ(moutai.turnover, 4131234567.5);
  EXPECT_EQ(moutai.timestamp, 1718899200000);
  // One usable bar: the previous price is its open.
  EXPECT_EQ((*r)[1].prev_price, 210.39);
  EXPECT_EQ((*r)[1].price_change, 207.49 - 210.39);
  EXPECT_EQ((*r)[1].volume, 246421353);
  EXPECT_EQ((*r)[2].thscode, "00700.HK");
  EXPECT_EQ((*r)[2].volume, 0);
  // A code asked for twice gives two equal quotes, each at its own position, here first and last
  // of the four.
  EXPECT_EQ((*r)[3], moutai);

  const auto rec = server.requests().at(0);
  // Duplicates and the unknown code go out unchanged, joined by commas that are escaped as %2C.
  EXPECT_EQ(
      rec.target,
      "/v1/klines/batch?symbols=600519.SH%2CAAPL.US%2C00700.HK%2CNOPE.SH%2C600519.SH&period=1d&count=2&adjust=forward");
  EXPECT_EQ(rec.header("User-Agent"), "tamsek-desktop/0.1");
}

TEST(TickFlowBatchClose, ChunksOfSixtyOneAfterTheOther) {
  std::vector<std::string> codes;
  // Gives 600000.SH to 600060.SH, one code more than a chunk holds, which forces a second request.
  for (int i = 0; i < 61; ++i) codes.push_back(std::to_string(600000 + i) + ".SH");
  FakeServer server;
  // The two replies are used in turn: the first chunk succeeds and the second gets the 502.
  server.on("GET", "/v1/klines/batch",
            {Reply::json(R"({"data":{"600000.SH":{"timestamp":[1],"open":[1],"high":[1],"low":[1],"close":[1]}}})"),
             Reply::text("upstream\r\nbusy\x01", "text/plain", 502)});
  const auto client = tickflow_client_for(server);
  const auto r = batch(*client, codes);
  // One failed chunk fails the whole batch; the quote already obtained from the first chunk is not
  // returned.
  ASSERT_FALSE(r);
  // The body text is flattened for the message: CR and LF appear as two spaces and the trailing
  // control byte leaves nothing behind.
  EXPECT_EQ(r.error(), "TickFlow 批量收盘行情 HTTP 502: upstream  busy");
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Sixty codes of 9 characters with 59 commas between them are 540 + 59 = 599 characters, counted
  // after the %2C escapes are decoded.
  EXPECT_EQ(reqs[0].param("symbols")->size(), 60 * 10 - 1);
  EXPECT_EQ(reqs[1].param("symbols"), "600060.SH");

  // An empty code list must give an empty result without sending a request.
  const std::size_t before = server.request_count();
  EXPECT_TRUE(batch(*client, {})->empty());
  EXPECT_EQ(server.request_count(), before);

  FakeServer empty;
  // Null data and an empty object both mean no quotes, not an error. The third body has text after
  // its closing brace: the x is the 13th character, hence column 13 in the message.
  empty.on("GET", "/v1/klines/batch",
           {Reply::json(R"({"data":null})"), Reply::json(R"({"data":{}})"), Reply::json(R"({"data":{}} x)")});
  const auto c2 = tickflow_client_for(empty);
  EXPECT_TRUE(batch(*c2, {"600519.SH"})->empty());
  EXPECT_TRUE(batch(*c2, {"600519.SH"})->empty());
  EXPECT_EQ(batch(*c2, {"600519.SH"}).error(),
            "解析 TickFlow 批量收盘行情失败: trailing characters at line 1 column 13");
}

TEST(TickFlowExchangeList, OneRetryAfterAPause) {
  FakeServer server;
  server.on("GET", "/v1/exchanges/SH/instruments",
            {Reply::status_only(503), Reply::json(tickflow_fixture("instruments_SH.json"))});
  server.on_get("/v1/exchanges/BJ/instruments", Reply::json(tickflow_fixture("instruments_empty.json")));
  server.on_get("/v1/exchanges/HK/instruments", Reply::json(tickflow_fixture("instruments_missing_code.json")));
  // The 500 is there to be hit if a successful first attempt were followed by another request.
  server.on("GET", "/v1/exchanges/US/instruments",
            {Reply::json(tickflow_fixture("instruments_US.json")), Reply::status_only(500)});
  RecordedWaits waits;
  const auto client = tickflow_client_for(server, waits);

  const auto sh = list(*client, "SH");
  EXPECT_EQ(sh.exchange, "SH");
  ASSERT_TRUE(sh.outcome) << sh.outcome.error();
  EXPECT_EQ(sh.outcome->size(), 5u);
  EXPECT_EQ(sh.outcome->at(4).symbol, "000001.SZ");  // nothing dropped or reordered
  // The recorded wait is the one asked for, 350 ms. The real pause is shortened, so the gap
  // between arrivals below is only held to 35 ms.
  EXPECT_EQ(waits.list(), std::vector<std::chrono::milliseconds>{350ms});
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_GE(reqs[1].received_at - reqs[0].received_at, 35ms);

  const auto bj = list(*client, "BJ");
  // A readable answer without rows counts as a failure and is retried like one.
  EXPECT_EQ(bj.outcome.error(), "BJ 标的列表返回为空");
  const auto hk = list(*client, "HK");
  EXPECT_EQ(hk.outcome.error(), "解析 HK 标的列表失败: missing field `code` at line 3 column 76");
  const auto sz = list(*client, "SZ");
  EXPECT_EQ(sz.outcome.error(), "拉取 SZ 标的列表 HTTP 404");
  // SH, BJ, HK and SZ took two requests each, so an empty list, an unreadable body and a 404 (SZ
  // has no route here) are all retried once.
  EXPECT_EQ(server.request_count(), 8u);
  const auto us = list(*client, "US");  // the first attempt's success counts
  ASSERT_TRUE(us.outcome);
  EXPECT_EQ(server.request_count(), 9u);

  // The address outlives its server: leaving the block destroys the server, so connecting to it
  // must fail.
  std::string closed;
  {
    FakeServer gone;
    closed = gone.base_url();
  }
  const auto down = list(*tickflow_client_for(closed), "SH");
  EXPECT_EQ(down.outcome.error(), "拉取 SH 标的列表失败: 无法连接服务器");
}
