// The Fuyao request procedure against a fake server: attempts and waits read from the
// fake's request log, the envelope's failure texts, and where the key may travel.
#include <chrono>

#include <gtest/gtest.h>

#include "providers/fuyao/fuyao_get.hpp"
#include "providers/fuyao/tests/fuyao_test_support.hpp"
#include "testing/fake_server.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kKey = "fy-test-1234567890abcdef";
constexpr const char* kPath = "/api/a-share/prices/historical";
const std::string kOk =
    R"({"code":0,"message":"success","data":{"timestamp":7,"item":[{"date_ms":1,"open_price":2}]}})";

Result<ItemsContainer<RawCandle>> get(const FuyaoClient& c, std::string key = kKey, std::string path = kPath) {
  return run_await(fuyao_get<RawCandle>(c, std::move(key), std::move(path), {{"thscode", "600519.SH"}}));
}

// Gaps between consecutive requests of the log.
std::vector<std::chrono::milliseconds> gaps(const FakeServer& s) {
  const auto reqs = s.requests();
  std::vector<std::chrono::milliseconds> out;
  for (std::size_t i = 1; i < reqs.size(); ++i)
    out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(reqs[i].received_at - reqs[i - 1].received_at));
  return out;
}

}  // namespace

TEST(FuyaoGet, RateLimitsAreRetriedWithGrowingWaits) {
  const struct {
    const char* what;
    std::vector<Reply> replies;
    std::size_t requests;
    std::vector<std::chrono::milliseconds> waits;
    std::string error;  // empty: success
  } cases[] = {
      {"429, 429, 200", {Reply::status_only(429), Reply::status_only(429), Reply::json(kOk)}, 3, {600ms, 1200ms}, ""},
      {"429 three times", {Reply::status_only(429)}, 3, {600ms, 1200ms}, "扶摇 API 返回 HTTP 429"},
      {"429, 4001, 4001 with a message",
       {Reply::status_only(429), Reply::json(R"({"code":4001})"),
        Reply::json(fuyao_fixture("envelope_code_4001.json"))},
       3,
       {600ms, 1200ms},
       "触发扶摇 API 频率限制 (code=4001): 请求过于频繁，请稍后再试"},
      {"4001 retried", {Reply::json(R"({"code":4001,"data":null})"), Reply::json(kOk)}, 2, {600ms}, ""},
      {"2001 not retried",
       {Reply::json(fuyao_fixture("envelope_code_2001.json")), Reply::json(kOk)},
       1,
       {},
       "API Key 无效或缺失 (code=2001): 未知业务错误"},
      {"2003 not retried",
       {Reply::json(fuyao_fixture("envelope_code_2003.json")), Reply::json(kOk)},
       1,
       {},
       "API Key 无权访问此接口 (code=2003): 当前套餐无权访问该接口"},
      {"500 with a JSON body", {Reply::json(kOk, 500)}, 1, {}, "扶摇 API 返回 HTTP 500"},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.on("GET", kPath, c.replies);
    RecordedWaits waits;
    const FuyaoClient client = fuyao_client_for(server, waits);
    const auto r = get(client);
    EXPECT_EQ(server.request_count(), c.requests) << c.what;
    EXPECT_EQ(waits.list(), c.waits) << c.what;
    // The log shows each attempt after its (shortened) wait.
    const auto seen = gaps(server);
    ASSERT_EQ(seen.size() + 1, c.requests) << c.what;
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_GE(seen[i], c.waits[i] / 10) << c.what;
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(r->timestamp, 7) << c.what;
      ASSERT_EQ(r->item.size(), 1u) << c.what;
      EXPECT_EQ(r->item[0].open_price, 2.0) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

TEST(FuyaoGet, EnvelopeOutcomes) {
  const struct {
    const char* what;
    Reply reply;
    std::string error;  // empty: success
  } cases[] = {
      {"code -7", Reply::json(fuyao_fixture("envelope_code_negative.json")), "扶摇 API 错误 (code=-7): 服务维护中"},
      {"data null", Reply::json(fuyao_fixture("envelope_empty_data.json")), "扶摇 API 返回空 data 字段"},
      {"no data", Reply::json(R"({"code":0})"), "扶摇 API 返回空 data 字段"},
      {"no code", Reply::json(R"({"message":"x","data":{}})"),
       "解析响应 JSON 失败: missing field `code` at line 1 column 26"},
      {"code as text", Reply::json(R"({"code":"0","data":{}})"),
       "解析响应 JSON 失败: invalid type: string \"0\", expected i32 at line 1 column 9"},
      {"204 without a body", Reply::text("", "application/json", 204),
       "解析响应 JSON 失败: EOF while parsing a value at line 1 column 1"},
      {"trailing text", Reply::json(fuyao_fixture("envelope_trailing_text.json")),
       "解析响应 JSON 失败: trailing characters at line 2 column 1"},
      {"repeated key in a row", Reply::json(fuyao_fixture("envelope_duplicate_key.json")),
       "解析响应 JSON 失败: duplicate field `close_price` at line 2 column 107"},
      {"rows decode before the code", Reply::json(R"({"code":2001,"data":{"item":[{"date_ms":"1"}]}})"),
       "解析响应 JSON 失败: invalid type: string \"1\", expected i64 at line 1 column 41"},
      {"item null", Reply::json(R"({"code":0,"data":{"item":null}})"),
       "解析响应 JSON 失败: invalid type: null, expected a sequence at line 1 column 26"},
      {"a row without date_ms", Reply::json(fuyao_fixture("history_missing_date.json")),
       "解析响应 JSON 失败: missing field `date_ms` at line 3 column 142"},
      {"a long message is capped and made printable",
       Reply::json(R"({"code":9,"message":"a\u0007b)" + std::string(400, 'x') + "\"}"),
       "扶摇 API 错误 (code=9): a b" + std::string(297, 'x') + "…"},
      {"data {} is an empty success", Reply::json(R"({"code":0,"data":{}})"), ""},
      {"unknown keys everywhere are ignored",
       Reply::json(R"({"code":0,"trace":{"id":[1]},"data":{"page":1,"item":[{"date_ms":1,"x":null}]}})"), ""},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.on_get(kPath, c.reply);
    const FuyaoClient client = fuyao_client_for(server);
    const auto r = get(client);
    EXPECT_EQ(server.request_count(), 1u) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

TEST(FuyaoGet, TheKeyTravelsOnlyInItsHeaderOverASafeConnection) {
  FakeServer server;
  server.on_get(kPath, Reply::json(kOk));
  const FuyaoClient client = fuyao_client_for(server);
  ASSERT_TRUE(get(client));
  const auto rec = server.requests().at(0);
  EXPECT_EQ(rec.header("X-api-key"), kKey);
  EXPECT_EQ(rec.header("User-Agent"), "TamSek-Desktop/0.1.0");
  EXPECT_EQ(rec.target, std::string(kPath) + "?thscode=600519.SH");

  // Control characters and line breaks in the key: refused before any request.
  for (const char* bad : {"fy-key\r\nX-Injected: 1", "fy\tkey", "fy\x7fkey", "\n"}) {
    const auto r = get(client, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "网络请求失败: API Key 含有控制字符或换行，已拒绝发送");
  }
  EXPECT_EQ(server.request_count(), 1u);

  // Plain http to anything but 127.0.0.1 is refused unsent, whatever the address says.
  for (std::string base : {"http://localhost:" + std::to_string(server.port()),
                           "http://127.0.0.1.nip.example:" + std::to_string(server.port()),
                           "http://127.0.0.1@localhost:" + std::to_string(server.port())}) {
    auto c = build_fuyao_client(fake_fuyao_options(base));
    if (!c) continue;  // refused by the HTTP layer already
    const auto r = get(*c);
    ASSERT_FALSE(r) << base;
    EXPECT_EQ(r.error(), "网络请求失败: 拒绝通过非 HTTPS 连接发送 API Key") << base;
  }
  EXPECT_EQ(server.request_count(), 1u);

  // A redirect is never followed with the key: it is an HTTP status like any other.
  FakeServer elsewhere;
  elsewhere.on_get("/steal", Reply::json(kOk));
  FakeServer redirecting;
  Reply moved = Reply::status_only(302);
  moved.headers = {{"Location", elsewhere.base_url() + "/steal"}};
  redirecting.on_get(kPath, moved);
  const auto r = get(fuyao_client_for(redirecting));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "扶摇 API 返回 HTTP 302");
  EXPECT_EQ(elsewhere.request_count(), 0u);
}

// Judged on where libcurl connects, however the address is written.
TEST(FuyaoGet, KeyRuleReadsTheHostActuallyConnectedTo) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.fuyao.example/v1/x", true},
      {"HTTPS://api.fuyao.example/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.0.0.1/x", true},
      {"http://127.0.0.1:1@192.0.2.7:8080/x", false},  // the host is 192.0.2.7
      {"http://127.0.0.1@localhost/x", false},
      {"https://user:pass@api.fuyao.example/x", false},
      {"http://127.0.0.1.nip.example/x", false},
      {"http://localhost:8080/x", false},
      {"http://[::1]:8080/x", false},
      {"http://2130706433/x", true},  // 127.0.0.1 written as one number
      {"ftp://127.0.0.1/x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fuyao_key_transport_allowed(c.url), c.allowed) << c.url;
}

TEST(FuyaoGet, HttpsIsVerifiedAndNetworkFailuresAreNotRetried) {
  const auto cert = TestCertificate::create();
  FakeServer tls(*cert);
  tls.on_get(kPath, Reply::json(kOk));
  auto trusted = fake_fuyao_options(tls.base_url());
  trusted.ca_file = cert->cert_file().string();
  auto c = build_fuyao_client(trusted);
  ASSERT_TRUE(c);
  const auto ok = get(*c);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(tls.requests().at(0).header("X-api-key"), kKey);

  auto untrusted = build_fuyao_client(fake_fuyao_options(tls.base_url()));
  ASSERT_TRUE(untrusted);
  const auto refused = get(*untrusted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "网络请求失败: TLS 证书验证失败");

  std::string closed;
  {
    FakeServer gone;
    closed = gone.base_url();
  }
  auto to_closed = build_fuyao_client(fake_fuyao_options(closed));
  ASSERT_TRUE(to_closed);
  const auto down = get(*to_closed);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(), "网络请求失败: 无法连接服务器");
}

TEST(FuyaoGet, UntypedRowsAndTheWholeDataValue) {
  FakeServer server;
  server.on_get("/rows", Reply::json(R"({"code":0,"data":{"item":[{"a":1},[2],"t",null]}})"));
  server.on_get("/value", Reply::json(R"({"code":0,"data":[{"ability":"growth"}]})"));
  server.on_get("/value-dup", Reply::json(R"({"code":0,"data":{"a":1,"a":2}})"));
  const FuyaoClient client = fuyao_client_for(server);
  const auto rows = run_await(fuyao_get<nlohmann::json>(client, kKey, "/rows", {}));
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(nlohmann::json(rows->item).dump(), R"([{"a":1},[2],"t",null])");
  const auto value = run_await(fuyao_get_value(client, kKey, "/value", {}));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"([{"ability":"growth"}])");
  const auto dup = run_await(fuyao_get_value(client, kKey, "/value-dup", {}));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "解析响应 JSON 失败: duplicate field `a` at line 1 column 25");
}
