// Bodies follow the message shapes of the chat services' robot documentation (DingTalk
// "markdown", Feishu/Lark "text", WeCom "markdown"); the exact bytes are ours: compact
// JSON with keys in ascending order.
#include <gtest/gtest.h>

#include "monitor/alert_webhook.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/recorded_waits.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

constexpr std::int64_t kNow = 1'709'532'000'123;
constexpr const char* kToken = "SECRET-TOKEN-7f3a9c";

WebhookOptions fixed_clock(std::chrono::milliseconds timeout = 8s) {
  WebhookOptions o;
  o.timeout = timeout;
  o.now_ms = [] { return kNow; };
  return o;
}

Result<void> send(std::string url, std::string title, std::string message, WebhookOptions options = fixed_clock()) {
  return run_await(send_alert_webhook(std::move(url), std::move(title), std::move(message), std::move(options)));
}

bool push(std::string url) {
  auto task = [](std::string u) -> boost::asio::awaitable<bool> {
    auto pushing = webhook_push_task(std::move(u), "t", "m");
    co_await std::move(pushing);
    co_return true;
  };
  return run_await(task(std::move(url)));
}

}  // namespace

TEST(AlertWebhook, EachServiceGetsItsBodyByteForByte) {
  const std::string title = R"(Quorvel 警报 · 贵州"茅台" (600519.SH))";
  const std::string message = "现价 11.00 突破 ≥ 10 · 第一行\n第二行 \\ \"引\"";
  const std::string t = R"(Quorvel 警报 · 贵州\"茅台\" (600519.SH))";
  const std::string m = R"(现价 11.00 突破 ≥ 10 · 第一行\n第二行 \\ \"引\")";
  struct Case {
    const char* path;
    const char* query;  // carries the token
    std::string body;
  } cases[] = {
      {"/oapi.dingtalk.com/robot/send", "?access_token=",
       R"({"markdown":{"text":"### )" + t + R"(\n\n)" + m + R"(","title":")" + t + R"("},"msgtype":"markdown"})"},
      {"/relay", "?to=oapi.dingtalk.com&access_token=",  // the host only in the query
       R"({"markdown":{"text":"### )" + t + R"(\n\n)" + m + R"(","title":")" + t + R"("},"msgtype":"markdown"})"},
      {"/open.feishu.cn/open-apis/bot/v2/hook/",
       "?k=", R"({"content":{"text":")" + t + R"(\n)" + m + R"("},"msg_type":"text"})"},
      {"/open.larksuite.com/open-apis/bot/v2/hook/",
       "?k=", R"({"content":{"text":")" + t + R"(\n)" + m + R"("},"msg_type":"text"})"},
      {"/qyapi.weixin.qq.com/cgi-bin/webhook/send",
       "?key=", R"({"markdown":{"content":"**)" + t + R"(**\n)" + m + R"("},"msgtype":"markdown"})"},
      {"/hooks/quorvel",
       "?token=", R"({"message":")" + m + R"(","source":"Quorvel","timestamp":1709532000123,"title":")" + t + R"("})"},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.on_post(c.path, Reply::json(R"({"errcode":0})"));
    auto r = send(server.base_url() + c.path + c.query + kToken, title, message);
    ASSERT_TRUE(r) << c.path << ": " << r.error();
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u) << c.path;
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json") << c.path;
    EXPECT_EQ(reqs[0].body, c.body) << c.path;
  }
}

TEST(AlertWebhook, ServiceChosenByPlainCaseSensitiveHostSearch) {
  EXPECT_EQ(webhook_service_for("https://open.larksuite.com/x"), WebhookService::FeishuLark);
  EXPECT_EQ(webhook_service_for("https://qyapi.weixin.qq.com/x?u=open.feishu.cn"),
            WebhookService::FeishuLark);  // Feishu is looked for before WeCom
  EXPECT_EQ(webhook_service_for("https://OAPI.DINGTALK.COM/robot/send"), WebhookService::Generic);
  EXPECT_EQ(webhook_service_for("https://example.org/hook"), WebhookService::Generic);
}

TEST(AlertWebhook, StatusDecidesAndRedirectsAreNotFollowed) {
  struct Case {
    int status;
    const char* error;  // nullptr: success
  } cases[] = {{200, nullptr},
               {204, nullptr},
               {299, nullptr},
               {302, "Webhook 返回 HTTP 302"},
               {400, "Webhook 返回 HTTP 400"},
               {500, "Webhook 返回 HTTP 500"}};
  for (const auto& c : cases) {
    FakeServer server;
    Reply reply = Reply::status_only(c.status);
    reply.headers = {{"Location", server.base_url() + "/elsewhere"}};
    server.on_post("/hook", reply);
    server.on_post("/elsewhere", Reply::status_only(200));
    server.on_get("/elsewhere", Reply::status_only(200));
    auto r = send(server.base_url() + "/hook?token=" + kToken, "t", "m");
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.status << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.status;
      EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(server.request_count(), 1u) << c.status;
  }
}

TEST(AlertWebhook, SilentServerTimesOut) {
  FakeServer server;
  server.on_post("/hook", Reply::silence());
  auto r = send(server.base_url() + "/hook", "t", "m", fixed_clock(300ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Webhook 请求失败: 请求超时");
}

TEST(AlertWebhook, UrlIsTrimmedAndMustStartWithLowerCaseHttpScheme) {
  FakeServer server;
  server.on_post("/hook", Reply::status_only(200));
  struct Case {
    std::string url;
    const char* error;
  } cases[] = {
      {"", "Webhook URL 为空"},
      {" \t\u3000 ", "Webhook URL 为空"},
      {"HTTPS://open.feishu.cn/hook", "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"Http://127.0.0.1/hook", "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"ftp://127.0.0.1/hook", "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"127.0.0.1/hook", "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"https://", "Webhook 请求失败: URL 无效"},
      {"http://127.0.0.1/a b", "Webhook 请求失败: URL 无效"},
  };
  for (const auto& c : cases) {
    auto r = send(c.url, "t", "m");
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
  EXPECT_EQ(server.request_count(), 0u);
  auto r = send("  \u3000" + server.base_url() + "/hook\n ", "t", "m");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(AlertWebhook, TlsPeerIsVerified) {
  auto cert = quorvel::testing::TestCertificate::create();
  FakeServer server(*cert);
  server.on_post("/hook", Reply::status_only(200));
  auto untrusted = send(server.base_url() + "/hook", "t", "m");
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(), "Webhook 请求失败: TLS 证书验证失败");
  EXPECT_EQ(server.request_count(), 0u);

  WebhookOptions trusted = fixed_clock();
  trusted.ca_file = cert->cert_file().string();
  auto ok = send(server.base_url() + "/hook", "t", "m", trusted);
  EXPECT_TRUE(ok) << ok.error();
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(AlertWebhook, LogHostCarriesNoCredentialPathOrQuery) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://oapi.dingtalk.com/robot/send?access_token=abc", "oapi.dingtalk.com"},
      {"https://user:pass@hooks.example.org:8443/t/abc", "hooks.example.org"},
      {"http://[::1]:8080/abc", "[::1]"},
      {"https://example.org?token=abc", "example.org"},
      {"https://example.org#abc", "example.org"},
      {"https://exa\nmple.org/x", "exa?mple.org"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(webhook_log_host(c.url), c.host) << c.url;
}

TEST(AlertWebhook, PushTaskLogsAFailureWithTheHostOnly) {
  FakeServer server;
  server.on_post("/robot/" + std::string(kToken), Reply::status_only(400));
  server.on_post("/ok", Reply::status_only(200));
  const std::string host_and_port = server.base_url().substr(std::string("http://").size());
  const std::string url =
      "http://user:" + std::string(kToken) + "@" + host_and_port + "/robot/" + kToken + "?access_token=" + kToken;

  ::testing::internal::CaptureStderr();
  push(url);
  push(server.base_url() + "/ok");
  push(" ");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "alert webhook push failed (127.0.0.1): Webhook 返回 HTTP 400\n"
            "alert webhook push failed: Webhook URL 为空\n");
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(AlertWebhook, ChatServiceRefusalInA200IsAFailureWithItsMessage) {
  struct Case {
    const char* path;     // names the service by its host
    const char* fixture;  // the service's 200 answer
    const char* error;    // nullptr: delivered
  } cases[] = {
      {"/oapi.dingtalk.com/robot/send", "dingtalk_ok.json", nullptr},
      {"/oapi.dingtalk.com/robot/send", "dingtalk_keywords.json",
       "Webhook 推送失败: 钉钉拒绝了消息 (errcode=310000): keywords not in content, more: "
       "[https://ding-doc.dingtalk.com/doc#/serverapi2/qf2nxq]"},
      {"/open.feishu.cn/open-apis/bot/v2/hook/x", "feishu_ok.json", nullptr},
      {"/open.feishu.cn/open-apis/bot/v2/hook/x", "feishu_ok_legacy.json", nullptr},
      {"/open.feishu.cn/open-apis/bot/v2/hook/x", "feishu_sign.json",
       "Webhook 推送失败: 飞书拒绝了消息 (code=19021): sign match fail or timestamp is not "
       "within one hour from current time"},
      {"/open.larksuite.com/open-apis/bot/v2/hook/x", "feishu_bad_request.json",
       "Webhook 推送失败: 飞书拒绝了消息 (code=9499): Bad Request"},
      {"/qyapi.weixin.qq.com/cgi-bin/webhook/send", "wecom_ok.json", nullptr},
      {"/qyapi.weixin.qq.com/cgi-bin/webhook/send", "wecom_invalid_url.json",
       "Webhook 推送失败: 企业微信拒绝了消息 (errcode=93000): invalid webhook url, hint: "
       "[1672300000_5f1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d], from ip: 203.0.113.7, more info at "
       "https://open.work.weixin.qq.com/devtool/query?e=93000"},
      // Any 2xx delivers to a generic webhook, whatever its body says.
      {"/hooks/quorvel", "dingtalk_keywords.json", nullptr},
      {"/hooks/quorvel", "feishu_sign.json", nullptr},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.on_post(c.path, Reply::json(quorvel::testing::read_fixture_file(std::filesystem::path(QUORVEL_FIXTURE_DIR) /
                                                                           "chat_answers" / c.fixture)));
    const auto r = send(server.base_url() + c.path + "?token=" + kToken, "t", "m");
    if (c.error == nullptr) {
      EXPECT_TRUE(r) << c.path << " " << c.fixture << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.path << " " << c.fixture;
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(r.error().find(kToken), std::string::npos);
    }
  }
  // A push of a refused message is logged as a failure too.
  FakeServer server;
  server.on_post("/oapi.dingtalk.com/robot/send",
                 Reply::json(R"({"errcode":310000,"errmsg":"keywords not in content"})"));
  ::testing::internal::CaptureStderr();
  push(server.base_url() + "/oapi.dingtalk.com/robot/send?access_token=" + kToken);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("钉钉拒绝了消息 (errcode=310000): keywords not in content"), std::string::npos) << log;
}
