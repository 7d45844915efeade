
/*
 * Exercises the Tencent quote client and the daily-candle parser. Quote tests either fetch through
 * a client that points at a fake server, which checks the request line, the decoding and the error
 * texts, or hand lines straight to parse_tencent_quotes with a symbol table and a clock value for
 * missing times. For the fetching tests the replies are registered before the client asks. The
 * daily tests need no server, since their JSON goes directly into parse_tencent_daily_candles.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "providers/http/body_decoding.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tencent/tencent_parsers.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

const std::string kFixtures = QUORVEL_FIXTURE_DIR;
constexpr const char* kGbk = "text/html; charset=GBK";

// Unix milliseconds of a China wall-clock time.
std::int64_t china_ms(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  const auto day = date::sys_days(date::year(y) / m / d).time_since_epoch().count();
  // China is UTC+8, so 28,800 seconds come off: 2024-01-02 15:00:03 is day 19,724, and 19,724 *
  // 86,400 + 54,003 - 28,800 = 1,704,178,803 s. The day count is widened first because the
  // milliseconds do not fit 32 bits.
  return (static_cast<std::int64_t>(day) * 86400 + hh * 3600 + mm * 60 + ss - 28800) * 1000;
}

TencentQuoteClient client_for(const FakeServer& s) {
  TencentSettings settings;
  // All three base URLs lead to the fake, so a request built from any of them stays inside the
  // test.
  settings.quote_base_url = settings.kline_base_url = settings.sina_cn_minute_base_url = s.base_url();
  auto c = build_tencent_client(settings);
  // Refused settings become an exception, which gtest reports as a failure of the running test.
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

Result<std::vector<QuoteSnapshot>> fetch(const TencentQuoteClient& c, std::vector<std::string> codes) {
  return run_await(fetch_tencent_quotes(c, std::move(codes)));
}

// The reference points into `qs`, so the vector has to outlive it. A missing code throws and ends
// the test.
const QuoteSnapshot& quote_of(const std::vector<QuoteSnapshot>& qs, const std::string& code) {
  for (const auto& q : qs)
    if (q.thscode == code) return q;
  throw std::runtime_error("no quote " + code);
}

// Each pair is the Tencent symbol first and then the code the quote is to carry, as in
// {"sh600519", "600519.SH"}.
TencentSymbolTable table_of(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  TencentSymbolTable t;
  for (const auto& [s, c] : pairs) t.add(s, c);
  return t;
}

// The 40 fields of a 600519 quote line, every other field `fill`.
struct QuoteFields {
  // Field 2 has to hold the asked ticker, since the parser gives no quote for a line where it
  // differs.
  explicit QuoteFields(const char* fill) {
    for (auto& f : f_) f = fill;
    f_[2] = "600519";
  }
  std::string& operator[](std::size_t i) { return f_[i]; }
  // Writes 39 separators and none after the last field, so the last '~' marks the start of field
  // 39.
  std::string joined() const {
    std::string v;
    for (std::size_t i = 0; i < 40; ++i) v += (i ? "~" : "") + f_[i];
    return v;
  }
  std::string f_[40];
};

}  // namespace

TEST(TencentSymbols, MappingAndRefusedCodes) {
  // Numeric Hong Kong codes are padded to five digits (700 becomes 00700), while letters are only
  // upper-cased. The control-character literal is split in two because the hex escape would
  // otherwise take the following 0 as one more digit.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" 600519.sh ", "sh600519"},
      {"830799.BJ", "bj830799"},
      {"000001.SZ", "sz000001"},
      {"700.HK", "hk00700"},
      {"0700.HK", "hk00700"},
      {"09988.HK", "hk09988"},
      {"hsi.hk", "hkHSI"},
      {"AAPL.US", std::nullopt},
      {"600519", std::nullopt},
      {".SH", std::nullopt},
      {"600519.SHA", std::nullopt},
      // Codes that would change the request: refused, never sent.
      {"600519.SH&x=1", std::nullopt},
      {"../a.SH", std::nullopt},
      {"a#b.HK", std::nullopt},
      {"600519,sz000001.SH", std::nullopt},
      {"60 0519.SH", std::nullopt},
      {"6%2C1.SH", std::nullopt},
      {"腾讯.HK", std::nullopt},
      {"60\x01"
       "0.SZ",
       std::nullopt}};
  for (const auto& [code, want] : cases) EXPECT_EQ(to_tencent_symbol(code), want) << code;
}

TEST(TencentQuotes, RealAnswerThroughTheFake) {
  FakeServer server;
  const std::string path = "/q=sh600519,sz000001,hk00700,sh999999";
  server.on_get(path, Reply::file(kFixtures + "/quotes_sh_sz_hk.gbk.txt", kGbk));
  const auto client = client_for(server);
  // AAPL.US has no Tencent symbol and is left out of the request, while 999999.SH is asked for and
  // finds no match.
  auto r = fetch(client, {"600519.SH", " 000001.sz ", "700.HK", "999999.SH", "AAPL.US"});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 3u);  // 999999 answered "v_pv_none_match"

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, path);
  EXPECT_EQ(reqs[0].header("Referer"), "https://gu.qq.com/");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");

  const auto& mt = (*r)[0];
  EXPECT_EQ(mt.thscode, "600519.SH");
  EXPECT_EQ(mt.ticker, "600519");
  EXPECT_EQ(mt.last_price, 1439.0);
  EXPECT_EQ(mt.prev_price, 1485.75);
  EXPECT_EQ(mt.open_price, 1475.35);
  // 1439.00 - 1485.75 = -46.75, which is -3.15 percent of the previous close.
  EXPECT_EQ(mt.price_change, -46.75);
  EXPECT_EQ(mt.price_change_ratio_pct, -3.15);
  EXPECT_EQ(mt.high_price, 1478.0);
  EXPECT_EQ(mt.low_price, 1428.0);
  EXPECT_EQ(mt.volume, 5'697'600.0);        // lots of 100
  EXPECT_EQ(mt.turnover, 8'223'840'000.0);  // units of 10,000
  EXPECT_EQ(mt.timestamp, china_ms(2026, 11, 23, 16, 14, 41));

  // The code was asked as " 000001.sz " and comes back trimmed and in upper case.
  const auto& pa = quote_of(*r, "000001.SZ");
  EXPECT_EQ(pa.last_price, 12.34);
  EXPECT_EQ(pa.timestamp, china_ms(2026, 11, 23, 16, 15, 0));

  // The quote keeps the asked form 700.HK although the request carried hk00700.
  const auto& hk = quote_of(*r, "700.HK");
  EXPECT_EQ(hk.ticker, "700");  // not padded
  EXPECT_EQ(hk.last_price, 474.0);
  EXPECT_EQ(hk.volume, 21'362'780.0);  // Hong Kong: as sent
  EXPECT_EQ(hk.turnover, 10'172'603'239.59);
  EXPECT_EQ(hk.timestamp, china_ms(2026, 7, 21, 16, 8, 11));
}

TEST(TencentQuotes, EdgeCaseLines) {
  FakeServer server;
  const std::string path = "/q=sz300750,sh600000,sh601318,sh601398,hk09988,hk00700,sz000002";
  server.on_get(path, Reply::file(kFixtures + "/quotes_edge_cases.gbk.txt", kGbk));
  const auto client = client_for(server);
  // Read before the fetch, so it is a lower bound for the timestamp of the line that has no time
  // of its own.
  const auto before = unix_now_ms();
  auto r = fetch(client, {"300750.SZ", "600000.SH", "601318.SH", "601398.SH", "09988.HK", "00700.HK", "000002.SZ"});
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> codes;
  for (const auto& q : *r) codes.push_back(q.thscode);
  // 37 fields, no price nor previous close, another symbol, an empty value: no quote.
  EXPECT_EQ(codes, (std::vector<std::string>{"300750.SZ", "601318.SH", "09988.HK"}));

  // The name's GBK character ends in the byte '~': decoded, the fields stay in place.
  const auto& catl = (*r)[0];
  EXPECT_EQ(catl.last_price, 200.0);
  EXPECT_EQ(catl.high_price, 201.5);
  // 1,234 lots * 100, and below it 56.7 * 10,000. The Hong Kong quote further down shows 1234 and
  // 56.7 without either factor.
  EXPECT_EQ(catl.volume, 123'400.0);
  EXPECT_EQ(catl.turnover, 567'000.0);
  // 2024-01-02 15:00:03 in China.
  EXPECT_EQ(catl.timestamp, 1'704'178'803'000);

  const auto& noprice = (*r)[1];
  EXPECT_EQ(noprice.last_price, 10.0);
  EXPECT_EQ(noprice.prev_price, 10.0);
  EXPECT_EQ(noprice.open_price, 10.0);
  EXPECT_EQ(noprice.price_change, 0.0);  // field 31 unreadable: last - prev
  EXPECT_EQ(noprice.price_change_ratio_pct, 0.0);
  EXPECT_GE(*noprice.timestamp, before);  // empty time: the parse's clock

  const auto& hk = (*r)[2];
  EXPECT_EQ(hk.high_price, 81.0);  // unreadable high: larger of last and open
  EXPECT_EQ(hk.low_price, 80.5);
  EXPECT_EQ(hk.volume, 1234.0);
  EXPECT_EQ(hk.turnover, 56.7);
  EXPECT_EQ(hk.timestamp, 1'704'178'803'000);
}

TEST(TencentQuotes, LossyUtf8WouldMoveTheFields) {
  // What the fault looked like: read as UTF-8, the '~' inside the name opens a field.
  const std::string bytes = quorvel::testing::read_fixture_file(kFixtures + "/quotes_edge_cases.gbk.txt");
  // The table names 300750 alone, the line with the '~' byte in its name. Both calls parse the
  // same bytes against it, so the decoding is the one thing that differs.
  const auto table = table_of({{"sz300750", "300750.SZ"}});
  // Read as UTF-8 the fields move: field 2 no longer holds the ticker, so the line is no
  // quote rather than a quote of wrong numbers.
  const auto lossy = parse_tencent_quotes(http::decode_to_utf8(bytes, "utf-8"), table, 0);
  EXPECT_TRUE(lossy.empty());
  const auto right = parse_tencent_quotes(http::decode_to_utf8(bytes, "gbk"), table, 0);
  EXPECT_EQ(right.at(0).last_price, 200.0);
}

// The answer's label does not decide the decoding: labelled UTF-8 or not labelled, the
// GBK body is read as GB18030 and the fields stay in place.
TEST(TencentQuotes, AnyLabelIsReadAsGb18030) {
  FakeServer server;
  const std::string path = "/q=sz300750";
  // One label claims UTF-8 and two carry no charset, yet the same numbers have to come out each
  // time.
  for (const char* type : {"text/html; charset=utf-8", "text/plain", "application/octet-stream"}) {
    server.on_get(path, Reply::file(kFixtures + "/quotes_edge_cases.gbk.txt", type));
    const auto client = client_for(server);
    auto r = fetch(client, {"300750.SZ"});
    ASSERT_TRUE(r) << type << ": " << r.error();
    EXPECT_EQ(quote_of(*r, "300750.SZ").last_price, 200.0) << type;
    // Turnover is field 37, far behind the name, so a shift of the fields would show here as well.
    EXPECT_EQ(quote_of(*r, "300750.SZ").turnover, 567'000.0) << type;
  }
}

// Lines that would give wrong numbers are no quote: a code field that is not the asked
// ticker, and a line cut short inside a field (a body that ended early).
TEST(TencentQuotes, MovedOrCutLinesAreNoQuote) {
  QuoteFields fields("1");
  fields[3] = "1439.00";
  fields[37] = "836547.21";
  // Joins anew on each call, so later changes to `fields` show up, whereas `full` below stays a
  // copy of the first state.
  auto line = [&] { return fields.joined(); };
  const auto table = table_of({{"sh600519", "600519.SH"}});
  const std::string whole = "v_sh600519=\"" + line() + "\";\n";
  // The whole line must give a quote first; otherwise the empty results below would prove nothing
  // about the cuts.
  ASSERT_EQ(parse_tencent_quotes(whole, table, 0).size(), 1u);
  EXPECT_EQ(parse_tencent_quotes(whole, table, 0)[0].turnover, 836547.21 * 10'000);

  const std::string full = line();
  // Keeps "836" of 836547.21: the line still has 38 fields and a turnover that reads as a number,
  // but a wrong one.
  const std::string cut_in_turnover = "v_sh600519=\"" + full.substr(0, full.find("836547") + 3);
  EXPECT_TRUE(parse_tencent_quotes(cut_in_turnover, table, 0).empty());
  // Fields 0 to 38 remain whole, turnover included, so the missing end of the line is what has to
  // give the cut away.
  const std::string cut_after_a_field = "v_sh600519=\"" + full.substr(0, full.rfind('~'));
  EXPECT_TRUE(parse_tencent_quotes(cut_after_a_field, table, 0).empty());

  // Equal to the ticker as a number but not as text, and that is enough to refuse the line.
  fields[2] = "600519.0";
  EXPECT_TRUE(parse_tencent_quotes("v_sh600519=\"" + line() + "\";", table, 0).empty());
  fields[2] = "600520";
  EXPECT_TRUE(parse_tencent_quotes("v_sh600519=\"" + line() + "\";", table, 0).empty());
}

TEST(TencentQuotes, TimeLayoutsAndDuplicateSymbols) {
  QuoteFields fields("0");
  fields[3] = "10";
  fields[4] = "9";
  // Writes the time into the shared `fields` before joining, so each call replaces the time of the
  // one before.
  auto make = [&](const std::string& time) {
    fields[30] = time;
    return "v_sh600519=\"" + fields.joined() + "\";\n";
  };
  const auto table = table_of({{"sh600519", "600519.SH"}});
  for (const char* t : {"20240102150003", "2024/01/02 15:00:03", "2024-01-02 15:00:03"})
    EXPECT_EQ(parse_tencent_quotes(make(t), table, 7).at(0).timestamp, 1'704'178'803'000) << t;
  // The last text has 15 digits, one more than the compact layout. Unreadable times take the clock
  // value passed in, here 7, which no real time in this test could equal.
  for (const char* t : {"", "2024.01.02", "202401021500031"})
    EXPECT_EQ(parse_tencent_quotes(make(t), table, 7).at(0).timestamp, 7) << t;
  // A symbol on two lines gives two quotes.
  EXPECT_EQ(parse_tencent_quotes(make("") + make(""), table, 7).size(), 2u);
}

TEST(TencentQuotes, OneSymbolPerCodeAndHostileCodesNeverSent) {
  FakeServer server;
  server.on_get("/q=sh600519", Reply::file(kFixtures + "/quotes_sh_sz_hk.gbk.txt", kGbk));
  const auto client = client_for(server);
  // The first two codes differ only in case and become one symbol, which takes the first
  // spelling's place. The other six are refused before the request is built.
  auto r = fetch(client, {"600519.SH", "600519.sh", "600519.SH&x=1", "../a.SH", "a#b.HK", "600519,sz000001.SH",
                          "a/b.SZ", "1%00.SZ"});
  ASSERT_TRUE(r) << r.error();
  // The fixture also holds lines for symbols not asked for here, and they give no quote.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].thscode, "600519.SH");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/q=sh600519");
}

TEST(TencentQuotes, FailuresAndTheirTexts) {
  FakeServer server;
  server.on_get("/q=sh600519", Reply::file(kFixtures + "/error_502.html", "text/html", 502));
  // The server answers 200 but no line gives a quote, which is an error and not an empty list.
  server.on_get("/q=sh999999", Reply::text("v_pv_none_match=\"1\";\n", kGbk));
  const auto client = client_for(server);

  EXPECT_EQ(fetch(client, {"600519.SH"}).error(), "腾讯实时行情 HTTP 502");
  EXPECT_EQ(fetch(client, {"999999.SH"}).error(), "腾讯实时行情未返回有效数据");

  // Nothing to ask: an empty answer without a request.
  const auto before = server.request_count();
  EXPECT_TRUE(fetch(client, {}).value().empty());
  // Codes without a Tencent symbol leave nothing to ask, which counts as success just like the
  // empty list.
  EXPECT_TRUE(fetch(client, {"AAPL.US", "BTCUSDT.CRYPTO"}).value().empty());
  EXPECT_EQ(server.request_count(), before);

  TencentSettings closed;
  // A loopback port where no server is expected to listen, so the connection itself fails and no
  // HTTP status exists.
  closed.quote_base_url = "http://127.0.0.1:9";
  auto down = build_tencent_client(closed).value();
  EXPECT_EQ(fetch(down, {"600519.SH"}).error(), "腾讯实时行情请求失败: 无法连接服务器");
}

TEST(TencentQuotes, SixtyOneCodesMakeTwoRequestsAndALateFailureWins) {
  auto line_for = [](const std::string& symbol) {
    // Writes fields 0 to 5, and the loop adds 6 to 39. Dropping the two-letter market prefix gives
    // field 2 the ticker the parser compares with.
    std::string v = "1~name~" + symbol.substr(2) + "~10.5~10~10.2";
    for (int i = 6; i < 40; ++i) v += "~0";
    return "v_" + symbol + "=\"" + v + "\";\n";
  };
  std::vector<std::string> codes;
  std::string first = "/q=", second;
  // Codes 600000 to 600059 fill the first request, and 600060 is left alone in the second.
  for (int i = 0; i < 61; ++i) {
    const std::string ticker = std::to_string(600000 + i);
    codes.push_back(ticker + ".SH");
    // The inner parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile.
    if (i < 60) first += (i ? "," : "") + ("sh" + ticker);
    else second = "/q=sh" + ticker;
  }
  FakeServer server;
  server.on_get(first, Reply::text(line_for("sh600000"), kGbk));
  // Two replies for one path, used in turn: the first fetch gets the quote and the second fetch
  // gets the 502.
  server.on("GET", second,
            {Reply::text(line_for("sh600060"), kGbk), Reply::file(kFixtures + "/error_502.html", "text/html", 502)});
  const auto client = client_for(server);
  auto ok = fetch(client, codes);
  ASSERT_TRUE(ok) << ok.error();
  // Each answer carries one line, so the other 59 codes have no quote and the call still succeeds.
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[1].thscode, "600060.SH");
  // The first chunk's quotes are dropped when the second fails.
  EXPECT_EQ(fetch(client, codes).error(), "腾讯实时行情 HTTP 502");
  const auto reqs = server.requests();
  // Two fetches of two chunks each, sent in order.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].path, first);
  EXPECT_EQ(reqs[1].path, second);
  EXPECT_EQ(reqs[3].path, second);
}

TEST(TencentDaily, RealAnswerAndRowRules) {
  const auto answer = nlohmann::json::parse(quorvel::testing::read_fixture_file(kFixtures + "/kline_hk00001_qfq.json"));
  auto bars = parse_tencent_daily_candles(answer, "hk00001", "qfq", false);
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 1u);
  // 1,523,203,200 s is 2018-04-08 16:00 UTC, midnight of 2018-04-09 in China. The closing 0 is the
  // turnover.
  const Candle want{1'523'203'200, 1'523'203'200'000, 91.0, 93.5, 91.0, 91.85, 8'497'462.0, 0};
  EXPECT_EQ((*bars)[0], want);

  // Columns run date, open, close, high, low, volume, and numbers may come as text. Of the nine
  // rows three stay; the others repeat a date, lack a column, have a close of 0, write the date
  // differently or are no row at all.
  const auto rows = nlohmann::json::parse(R"({"data":{"sh600519":{"day":[
      ["2024-01-03", 11, "12", 13, 10, "5"],
      ["2024-01-02", "10", "11", "9", "12", 7, "extra"],
      ["2024-01-02", 1, 1, 1, 1, 1],
      ["2024-01-01", " 0 ", 10, "x", 0, 1],
      ["2024-01-04", 1, 2, 3, 4],
      ["2024-01-05", 1, "0", 3, 4, 5],
      ["2024/01/06", 1, 2, 3, 4, 5],
      [20240107, 1, 2, 3, 4, 5],
      "row"]}}})");
  auto d = parse_tencent_daily_candles(rows, "sh600519", "qfq", true);  // "qfqday" absent: "day"
  ASSERT_TRUE(d) << d.error();
  ASSERT_EQ(d->size(), 3u);
  EXPECT_EQ((*d)[0].date_ms, 1'704'038'400'000);  // 2024-01-01: from 2023-12-31 16:00 UTC
  EXPECT_EQ((*d)[0].open, 10.0);                  // open 0: the close
  EXPECT_EQ((*d)[0].high, 10.0);
  EXPECT_EQ((*d)[0].low, 10.0);  // low 0: smaller of open and close
  EXPECT_EQ((*d)[1].date_ms, 1'704'124'800'000);
  EXPECT_EQ((*d)[1].time, 1'704'124'800);
  EXPECT_EQ((*d)[1].open, 10.0);  // first row of the date stays
  EXPECT_EQ((*d)[1].high, 11.0);  // high 9 is below open and close
  EXPECT_EQ((*d)[1].low, 10.0);
  // With the last argument true, the volume 7 is multiplied by 100.
  EXPECT_EQ((*d)[1].volume, 700.0);
  EXPECT_EQ((*d)[2].volume, 500.0);
}

TEST(TencentDaily, FailureTexts) {
  // The texts tell three stages apart: no entry for the symbol, an entry without a bar array, and
  // an array without a usable row. An empty "day" array still reaches the third stage, as does a
  // row whose close is 0.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "腾讯日K未返回 sz000001 数据"},
      {R"({"data":[]})", "腾讯日K未返回 sz000001 数据"},
      {R"({"data":{"sz000002":{}}})", "腾讯日K未返回 sz000001 数据"},
      {R"({"data":{"sz000001":{"qfqday":{}}}})", "腾讯日K sz000001 缺少 K 线数组"},
      {R"({"data":{"sz000001":"x"}})", "腾讯日K sz000001 缺少 K 线数组"},
      {R"({"data":{"sz000001":{"day":[]}}})", "腾讯日K sz000001 未返回有效数据"},
      {R"({"data":{"sz000001":{"hfqday":[["2024-01-02",1,0,1,1,1]]}}})", "腾讯日K sz000001 未返回有效数据"},
  };
  for (const auto& [body, text] : cases) {
    auto r = parse_tencent_daily_candles(nlohmann::json::parse(body), "sz000001", "hfq", true);
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error(), text) << body;
  }
}
