/*
 * Sends one alert as an HTTP POST and reports the outcome. The URL decides the service, and the
 * service decides both the JSON shape of the request and how the answer is searched for a refusal.
 * send_alert_webhook returns each failure as a text, and webhook_push_task wraps it for callers
 * that want no result, turning a failure into one line on stderr. The coroutines take their
 * strings by value, so the frames own them across suspension.
 */
#include "monitor/alert_webhook.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/json_writer.hpp"
#include "providers/http/body_decoding.hpp"
#include "providers/http/http_client.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

bool contains(std::string_view s, std::string_view part) {
  // find with an empty text succeeds at position 0, so without this test an empty host setting
  // would match every URL.
  return !part.empty() && s.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> chat_service_refusal(WebhookService service, std::string_view body) {
  const char* code_key = nullptr;
  const char* message_key = nullptr;
  const char* name = nullptr;
  switch (service) {
    case WebhookService::DingTalk:
      code_key = "errcode";
      message_key = "errmsg";
      name = "钉钉";
      break;
    case WebhookService::WeCom:
      code_key = "errcode";
      message_key = "errmsg";
      name = "企业微信";
      break;
    case WebhookService::FeishuLark:
      code_key = "code";
      message_key = "msg";
      name = "飞书";
      break;
    case WebhookService::Generic: return std::nullopt;
  }
  // The false argument turns off exceptions: text that is not JSON gives a discarded value, which
  // is no object and so counts as no refusal.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto code = doc.find(code_key);
  // Absent (older answers carry only StatusCode) or not a number: nothing to go by.
  if (code == doc.end() || !code->is_number_integer()) return std::nullopt;
  const auto value = code->get<std::int64_t>();
  if (value == 0) return std::nullopt;
  std::string said = "未说明原因";
  if (const auto m = doc.find(message_key);
      m != doc.end() && m->is_string() && !m->get_ref<const std::string&>().empty())
    said = http::body_excerpt(m->get<std::string>(), 300);
  // For DingTalk the body {"errcode":5} has no message, so the result reads 钉钉拒绝了消息 (errcode=5):
  // 未说明原因.
  return fmt::format("{}拒绝了消息 ({}={}): {}", name, code_key, value, said);
}

WebhookService webhook_service_for(std::string_view url, const WebhookHosts& hosts) {
  if (contains(url, hosts.dingtalk)) return WebhookService::DingTalk;
  if (contains(url, hosts.feishu) || contains(url, hosts.lark)) return WebhookService::FeishuLark;
  if (contains(url, hosts.wecom)) return WebhookService::WeCom;
  return WebhookService::Generic;
}

std::string webhook_body(WebhookService service, std::string_view title, std::string_view message,
                         std::int64_t now_ms) {
  json::JsonWriter w(title.size() + message.size() + 96);
  w.begin_object();
  // The order of the calls in each case keeps the ascending key order the header promises:
  // "content" before "msg_type", "markdown" before "msgtype", "text" before "title". A new field
  // has to go in at its sorted place.
  switch (service) {
    case WebhookService::DingTalk:
      w.key("markdown").begin_object();
      w.field("text", fmt::format("### {}\n\n{}", title, message));
      w.field("title", title);
      w.end_object();
      w.field("msgtype", "markdown");
      break;
    case WebhookService::FeishuLark:
      w.key("content").begin_object();
      w.field("text", fmt::format("{}\n{}", title, message));
      w.end_object();
      w.field("msg_type", "text");
      break;
    case WebhookService::WeCom:
      w.key("markdown").begin_object();
      w.field("content", fmt::format("**{}**\n{}", title, message));
      w.end_object();
      w.field("msgtype", "markdown");
      break;
    case WebhookService::Generic:
      w.field("message", message);
      w.field("source", "Quorvel");
      w.field("timestamp", now_ms);
      w.field("title", title);
      break;
  }
  w.end_object();
  return std::move(w).str();
}

boost::asio::awaitable<Result<void>> send_alert_webhook(std::string url, std::string title, std::string message,
                                                        WebhookOptions options) {
  const std::string target = trimmed(url);
  if (target.empty()) co_return err("Webhook URL 为空");
  // The scheme test is case-sensitive, so an upper-case scheme is refused before a client is
  // built.
  if (!target.starts_with("http://") && !target.starts_with("https://"))
    co_return err("Webhook URL 必须以 http:// 或 https:// 开头");

  const auto service = webhook_service_for(target, options.hosts);
  http::Request request;
  request.method = http::Method::Post;
  request.url = target;
  request.body = webhook_body(service, title, message, options.now_ms());
  request.content_type = "application/json";
  request.sends_credential = true;  // the token is in the URL: never follow a redirect
  request.follow_redirects = false;

  http::ClientOptions client_options;
  client_options.connect_timeout = options.timeout;
  client_options.total_timeout = options.timeout;
  client_options.ca_file = options.ca_file;
  auto client = http::Client::build(std::move(client_options));
  if (!client) co_return err(fmt::format("Webhook 客户端初始化失败: {}", client.error()));

  auto exchange = client->send(std::move(request));  // named: see webhook_push_task
  auto response = co_await std::move(exchange);
  // Failures are told apart in order: no answer at all, then a status outside success, and only
  // then the body, so an error page is never read as a chat service's answer.
  if (!response) co_return err(fmt::format("Webhook 请求失败: {}", response.error()));
  if (!response->success()) co_return err(fmt::format("Webhook 返回 HTTP {}", response->status));
  // The chat services answer 200 with an error code when they refuse a message.
  if (auto refused = chat_service_refusal(service, response->body)) co_return err("Webhook 推送失败: " + *refused);
  co_return Result<void>{};
}

boost::asio::awaitable<void> webhook_push_task(std::string url, std::string title, std::string message,
                                               WebhookOptions options) {
  // Taken before url is moved into the send below; afterwards the host could no longer be read
  // from it.
  const std::string host = webhook_log_host(trim_ws(url));
  // Named first: g++ 12 destroys a class temporary inside a co_await expression twice.
  auto send = send_alert_webhook(std::move(url), std::move(title), std::move(message), std::move(options));
  auto r = co_await std::move(send);
  if (r) co_return;
  if (host.empty()) std::fprintf(stderr, "alert webhook push failed: %s\n", r.error().c_str());
  else std::fprintf(stderr, "alert webhook push failed (%s): %s\n", host.c_str(), r.error().c_str());
}

std::string webhook_log_host(std::string_view url) {
  const auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // Cutting at the path or query comes before the search for '@', so an '@' further along is not
  // taken for the end of the credentials. For example u:p@host:8443/x becomes u:p@host:8443, then
  // host:8443, then host.
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed IPv6 address has colons of its own, so it is cut after the bracket: [::1]:80 gives
  // [::1]. Without a closing bracket, npos + 1 wraps to 0 and the host is empty, which the caller
  // logs without a name.
  rest = rest.starts_with('[') ? rest.substr(0, rest.find(']') + 1) : rest.substr(0, rest.find(':'));
  std::string host(rest);
  // Control characters could break the single log line. The cast keeps UTF-8 bytes, which are
  // negative where char is signed, from counting as below 0x20.
  for (char& c : host)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return host;
}

}  // namespace quorvel
