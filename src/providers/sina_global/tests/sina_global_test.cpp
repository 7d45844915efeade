
/*
 * Checks the Sina global source from three sides: the instrument table and its search, the quote
 * fetch over HTTP, and the parsers on literal text and fixture files. The fetch tests point a
 * client at a fake server, run the coroutine to its end, then look at the returned quotes and at
 * what the shared `ProviderHealth` recorded. The parser tests need no server. Several expected
 * values depend on the order of the instrument table, so moving or adding a row there changes the
 * indexes and counts used here.
 */
#include <gtest/gtest.h>

#include "providers/sina_global/global_instruments.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/sina_global/sina_global_parsers.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

const std::string kFixtures = QUORVEL_FIXTURE_DIR;
// GB18030 is a superset of GBK, so this label also fits the GBK bytes of the fixtures.
constexpr const char* kGbk = "application/javascript; charset=GB18030";

std::string fixture(const std::string& name) { return quorvel::testing::read_fixture_file(kFixtures + "/" + name); }

// All three base addresses lead to the one fake server, so a request meant for any of the hosts
// would show up in its count. A failed build throws because gtest's ASSERT macros only work in
// functions returning void.
SinaGlobalClient client_for(const FakeServer& s, std::chrono::milliseconds timeout = 10s) {
  SinaGlobalSettings settings;
  settings.quote_base_url = settings.forex_base_url = settings.futures_base_url = s.base_url();
  settings.total_timeout = timeout;
  auto c = build_sina_global_client(settings);
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

// The reference points into `rows`, which the callers make with snapshot() in the same expression.
// They copy the row or read one field before that statement ends, since a temporary vector would
// be gone afterwards.
const ProviderHealthStatus& row(const std::vector<ProviderHealthStatus>& rows, std::string_view key) {
  for (const auto& r : rows)
    if (r.provider == key) return r;
  throw std::runtime_error("no row");
}

// Keeps the table's order, which the fetch test relies on when it picks quotes by index.
std::vector<std::string> all_codes() {
  std::vector<std::string> codes;
  for (const auto& r : GLOBAL_INSTRUMENTS) codes.emplace_back(r.thscode);
  return codes;
}

// Each code must be in the table: the lookup answers nullptr for an unknown one, and the result is
// dereferenced here without a check.
SinaQuoteSymbolMap map_of(std::initializer_list<const char*> codes) {
  SinaQuoteSymbolMap m;
  for (const char* c : codes) m.add(*global_instrument_for_code(c));
  return m;
}

}  // namespace

TEST(SinaGlobalTable, RowsAndLookup) {
  ASSERT_EQ(GLOBAL_INSTRUMENTS.size(), 18u);
  EXPECT_EQ(global_instrument_for_code(" xauusd.metal ")->quote_symbol, "hf_XAU");
  EXPECT_EQ(global_instrument_for_code("XAUUSD.METAL")->history_symbol, "GC");
  // The code and the displayed ticker differ for this row, which is why "DXY.FX" is among the
  // codes refused below.
  EXPECT_EQ(global_instrument_for_code("DINIW.FX")->ticker, "DXY");
  EXPECT_TRUE(global_instrument_for_code("USDJPY.FX")->is_fx);
  // Refused in turn: a displayed ticker used as a code, a missing suffix, a suffix of the other
  // kind, extra query text after a good code, and an empty code.
  for (const char* none : {"DXY.FX", "XAUUSD", "XAUUSD.FX", "XAUUSD.METAL&x=1", ""})
    EXPECT_EQ(global_instrument_for_code(none), nullptr) << none;
}

TEST(SinaGlobalQuotes, EighteenInstrumentsInOneRequest) {
  FakeServer server;
  std::string path = "/list=";
  // "/list=" is six characters long, so the size test is false for the first symbol only and no
  // comma precedes it: "/list=hf_XAU,...".
  for (const auto& r : GLOBAL_INSTRUMENTS)
    path += std::string(path.size() > 6 ? "," : "") + std::string(r.quote_symbol);
  server.on_get(path, Reply::file(kFixtures + "/hq_18_instruments.gbk.txt", kGbk));
  const auto client = client_for(server);
  ProviderHealth health;
  auto codes = all_codes();
  codes.push_back(" xauusd.metal");  // same symbol: asked once
  // A code outside the table is dropped without failing the fetch: twenty codes go in and 18
  // quotes come out.
  codes.push_back("BTCUSDT.CRYPTO");
  // Read before the fetch starts, as the lower bound for the timestamp the quotes are stamped
  // with.
  const auto before = unix_now_ms();
  auto r = run_await(fetch_sina_global_snapshots(client, codes, health));
  ASSERT_TRUE(r) << r.error();
  // An ASSERT, because the checks below index up to element 17.
  ASSERT_EQ(r->size(), 18u);

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, path);
  EXPECT_EQ(reqs[0].header("Referer"), "https://finance.sina.com.cn/");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");

  const auto& xau = (*r)[0];  // futures layout
  EXPECT_EQ(xau.thscode, "XAUUSD.METAL");
  EXPECT_EQ(xau.ticker, "XAUUSD");
  EXPECT_EQ(xau.last_price, 3882.48);
  EXPECT_EQ(xau.high_price, 3922.99);
  EXPECT_EQ(xau.low_price, 3872.91);
  EXPECT_EQ(xau.prev_price, 3877.43);
  EXPECT_EQ(xau.open_price, 3877.21);
  // The change is computed as last minus previous close, here about 5.05, not read from the line.
  EXPECT_DOUBLE_EQ(xau.price_change, 3882.48 - 3877.43);
  EXPECT_EQ(xau.volume, 0.0);
  EXPECT_GE(*xau.timestamp, before);

  const auto& cny = (*r)[8];  // forex layout
  EXPECT_EQ(cny.thscode, "USDCNY.FX");
  EXPECT_EQ(cny.last_price, 6.6784);
  EXPECT_EQ(cny.prev_price, 6.6950);
  EXPECT_EQ(cny.open_price, 6.677);
  EXPECT_EQ(cny.high_price, 6.681);
  EXPECT_EQ(cny.low_price, 6.6674);
  EXPECT_EQ((*r)[17].ticker, "DXY");
  for (const auto& q : *r) EXPECT_EQ(q.timestamp, xau.timestamp);  // one clock reading

  // A successful fetch leaves no failures and does record a latency; the failure test below shows
  // the latency unset while no request has been made.
  const auto h = row(health.snapshot(), "sina_global");
  EXPECT_EQ(h.consecutive_failures, 0u);
  EXPECT_TRUE(h.last_latency_ms.has_value());
}

// One health object serves all the steps, so the failure count climbs 1, 2, 3 and the steps can't
// be reordered without changing the expected numbers. Each step asks for a different symbol list,
// and so reaches its own reply on the server.
TEST(SinaGlobalQuotes, FailuresAndWhatTheyRecord) {
  FakeServer server;
  server.on_get("/list=hf_XAU", Reply::file(kFixtures + "/error_403.txt", "text/html", 403));
  server.on_get("/list=hf_XAU,fx_susdcny", Reply::file(kFixtures + "/hq_empty_values.txt", kGbk));
  server.on_get("/list=hf_XAG", Reply::silence());
  // The silent reply is ended only by this time-out, so a short one keeps the test quick.
  const auto client = client_for(server, 300ms);
  ProviderHealth health;

  // Nothing in the table: no request, nothing recorded.
  auto none = run_await(fetch_sina_global_snapshots(client, {"BTCUSDT.CRYPTO", "AAPL.US"}, health));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(server.request_count(), 0u);
  // The snapshot already lists eight rows before anything is recorded, so this number follows the
  // set of known providers.
  EXPECT_EQ(health.snapshot().size(), 8u);
  EXPECT_EQ(row(health.snapshot(), "sina_global").last_latency_ms, std::nullopt);

  auto forbidden = run_await(fetch_sina_global_snapshots(client, {"XAUUSD.METAL"}, health));
  EXPECT_EQ(forbidden.error(), "新浪外汇/黄金实时 HTTP 403");
  EXPECT_EQ(row(health.snapshot(), "sina_global").consecutive_failures, 1u);

  auto timeout = run_await(fetch_sina_global_snapshots(client, {"XAGUSD.METAL"}, health));
  EXPECT_EQ(timeout.error(), "新浪外汇/黄金实时请求失败: 请求超时");
  // A silent host counts like any failure, so it cools down instead of costing its
  // whole time-out on every call.
  EXPECT_EQ(row(health.snapshot(), "sina_global").consecutive_failures, 2u);

  // An answer that arrives but holds no usable quote counts as a failure too, the third in a row.
  auto empty = run_await(fetch_sina_global_snapshots(client, {"XAUUSD.METAL", "USDCNY.FX"}, health));
  EXPECT_EQ(empty.error(), "新浪外汇/黄金实时接口未返回有效数据");
  const auto h = row(health.snapshot(), "sina_global");
  EXPECT_EQ(h.consecutive_failures, 3u);
  EXPECT_FALSE(h.available);  // cooling down
  EXPECT_EQ(h.last_error, "新浪外汇/黄金实时接口未返回有效数据");
}

TEST(SinaGlobalQuotes, LineLayouts) {
  const auto map = map_of({"XAUUSD.METAL", "GC.METAL", "USDCNY.FX", "EURUSD.FX"});
  // The seven lines give three quotes. The last two name a symbol that is in the map, so only
  // their shape rules them out: one lacks the leading "var ", the other has no value.
  const std::string text =
      "var hq_str_hf_XAU=\"10,1,2,3,12,8,x,9,9.5\";\n"
      "var hq_str_hf_GC=\"10,0,0,0,12,8\";\r\n"
      "var hq_str_fx_susdcny=\"23:59:59,0,7.2,7.1,0,7.15,7.3,7.05,7.25\";\n"
      "var hq_str_fx_seurusd=\"23:59:59,0,7.2,7.1,0,7.15,7.3,7.05\";\n"  // no field 8: last 0
      "var hq_str_hf_SI=\"10,1,2,3,12,8,x,9,9.5\";\n"                    // not asked for
      "hq_str_hf_XAU=\"10\";\n"
      "var hq_str_hf_XAU\n";
  const auto q = parse_sina_hq_quotes(text, map, 99);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].last_price, 10.0);
  EXPECT_EQ(q[0].high_price, 12.0);
  EXPECT_EQ(q[0].low_price, 8.0);
  EXPECT_EQ(q[0].prev_price, 9.0);
  EXPECT_EQ(q[0].open_price, 9.5);
  EXPECT_EQ(q[0].price_change, 1.0);
  // Last 10 against a previous close of 9 is a change of 1, or about 11.11 percent of the previous
  // close.
  EXPECT_DOUBLE_EQ(q[0].price_change_ratio_pct, 1.0 / 9.0 * 100);
  // This line stops at field 5, so previous close and open are absent and both take the last
  // price, which makes the change and its percentage 0.
  EXPECT_EQ(q[1].prev_price, 10.0);
  EXPECT_EQ(q[1].open_price, 10.0);
  EXPECT_EQ(q[1].high_price, 12.0);
  EXPECT_EQ(q[1].low_price, 8.0);
  EXPECT_EQ(q[1].price_change, 0.0);
  EXPECT_EQ(q[1].price_change_ratio_pct, 0.0);
  EXPECT_EQ(q[2].thscode, "USDCNY.FX");
  // Field 1 is 0, so the last price comes from field 8.
  EXPECT_EQ(q[2].last_price, 7.25);
  EXPECT_EQ(q[2].prev_price, 7.1);
  EXPECT_EQ(q[2].open_price, 7.15);
  EXPECT_EQ(q[2].high_price, 7.3);
  EXPECT_EQ(q[2].low_price, 7.05);
  // The line carries a time of its own, 23:59:59, yet the quote gets the clock value passed in.
  EXPECT_EQ(q[2].timestamp, 99);
}

TEST(SinaGlobalDaily, ForexDayLine) {
  // Midnight in China is 16:00 UTC of the day before, so this is 2024-01-01 16:00 UTC in
  // milliseconds.
  EXPECT_EQ(parse_ymd_date(" 2024-01-02 "), 1'704'124'800'000);
  EXPECT_EQ(parse_ymd_date("2024/01/02"), std::nullopt);

  auto bars = parse_sina_fx_daily(fixture("fx_day_var.txt"));
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  // A candle carries its date twice, in seconds and in milliseconds; forex bars have zero volume
  // and turnover.
  const Candle jan2{1'704'124'800, 1'704'124'800'000, 7.0, 7.1, 6.9, 7.05, 0, 0};
  EXPECT_EQ((*bars)[0], jan2);  // the first record of the date stays
  EXPECT_EQ((*bars)[1].date_ms, 1'704'124'800'000 + 86'400'000);
  // Two days of 86,400 seconds after the first bar: 1,704,124,800 + 172,800 = 1,704,297,600.
  const Candle jan4{1'704'297'600, 1'704'297'600'000, 7.05, 7.1, 6.9, 7.05, 0, 0};
  EXPECT_EQ((*bars)[2], jan4);  // empty open: the close

  // A wrong opening fails even with a good record inside, and a missing end has a text of its own.
  // An empty record string is a valid answer with no bars.
  EXPECT_EQ(parse_sina_fx_daily("var x=(\"2024-01-02,1,1,1,1\")").error(), "新浪外汇日线格式异常");
  EXPECT_EQ(parse_sina_fx_daily("var(\"2024-01-02,1,1,1,1").error(), "新浪外汇日线未找到结束符");
  EXPECT_TRUE(parse_sina_fx_daily("var(\"\")")->empty());
  EXPECT_TRUE(parse_sina_fx_daily("<html>502 Bad Gateway</html>").error() == "新浪外汇日线格式异常");
}

TEST(SinaGlobalDaily, FuturesDayLine) {
  auto bars = parse_sina_futures_daily(fixture("futures_day_var.txt"));
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->size(), 4u);
  EXPECT_EQ((*bars)[0].close, 3998.1);  // 2026-10-20 first after sorting
  EXPECT_EQ((*bars)[0].volume, 201'455.0);
  EXPECT_EQ((*bars)[1].open, 4000.0);
  EXPECT_EQ((*bars)[1].volume, 182'736.0);
  EXPECT_EQ((*bars)[2].open, 10.0);  // no open: the close
  EXPECT_EQ((*bars)[2].high, 12.0);
  EXPECT_EQ((*bars)[2].low, 9.0);
  // The text is not trimmed before it is read, unlike the date in parse_ymd_date, and the
  // resulting 0 is replaced instead of being kept as the open.
  EXPECT_EQ((*bars)[3].open, 10.0);  // " 11" with a blank reads as 0

  // The third text holds both brackets, but no ']' follows the '[', so it counts as a missing end
  // and not as a bad format.
  const std::pair<const char*, const char*> failing[] = {
      {"no brackets", "新浪国际期货日线格式异常"},
      {"var x=([{\"date\":\"2024-01-02\",\"close\":1}", "新浪国际期货日线缺少结束符"},
      {"] before [", "新浪国际期货日线缺少结束符"},
  };
  for (const auto& [text, want] : failing) EXPECT_EQ(parse_sina_futures_daily(text).error(), want) << text;
  const auto bad = parse_sina_futures_daily("var([not json\x07]);").error();
  EXPECT_TRUE(bad.starts_with("解析新浪国际期货日线 JSON 失败: ")) << bad;
  // The failure text may quote the input, so a control character in the answer must not pass into
  // it.
  EXPECT_EQ(bad.find('\x07'), std::string::npos);
  // A wrapper holding a ']' before the array still finds it.
  auto wrapped = parse_sina_futures_daily("/*]*/var([{\"date\":\"2024-01-02\",\"close\":1}]);");
  ASSERT_TRUE(wrapped) << wrapped.error();
  EXPECT_EQ(wrapped->size(), 1u);
  EXPECT_TRUE(parse_sina_futures_daily("var([]);")->empty());
}

TEST(SinaGlobalSearch, QueriesAgainstTheTable) {
  // Returns the codes in result order, so the comparisons below check the order as well as the
  // matches.
  auto codes_of = [](std::string_view q) {
    std::vector<std::string> out;
    for (const auto& t : search_global_instruments(q)) out.push_back(t.thscode);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(codes_of("xau"), V{"XAUUSD.METAL"});
  EXPECT_EQ(codes_of("usd/cny"), V{"USDCNY.FX"});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(codes_of("黄金"), (V{"XAUUSD.METAL", "GC.METAL"}));
  EXPECT_EQ(codes_of("oil"), (V{"CL.METAL", "OIL.METAL"}));
  EXPECT_EQ(codes_of("gold price"), V{"XAUUSD.METAL"});
  // A query of separators alone lists the whole table, while an empty or blank one, the
  // ideographic space U+3000 included, finds nothing.
  EXPECT_EQ(codes_of("-").size(), 18u);
  EXPECT_EQ(codes_of("/ /").size(), 18u);
  EXPECT_TRUE(codes_of("").empty());
  EXPECT_TRUE(codes_of(" \u3000").empty());
  const auto dxy = search_global_instruments("dxy");
  ASSERT_EQ(dxy.size(), 1u);
  EXPECT_EQ(dxy[0], (TickerInfo{"DINIW.FX", "DXY", "美元指数 (DXY)", "FX", "forex", "USD"}));
}
