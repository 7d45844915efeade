#pragma once
// Pushing one fired alert to a chat webhook: DingTalk robot, Feishu or Lark bot, WeCom
// robot, or a generic JSON body for any other address. The URL carries the service's
// access token, so it is never written to a log line or an error text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "market/china_time.hpp"
#include "util/result.hpp"

namespace quorvel {

enum class WebhookService { DingTalk, FeishuLark, WeCom, Generic };

// The hosts by which the chat services are recognised.
struct WebhookHosts {
  std::string dingtalk = "oapi.dingtalk.com";
  std::string feishu = "open.feishu.cn";
  std::string lark = "open.larksuite.com";
  std::string wecom = "qyapi.weixin.qq.com";
};

struct WebhookOptions {
  // Not an aggregate: g++ 12 destroys an aggregate default argument of a coroutine twice
  // when the call stands inside a co_await expression.
  WebhookOptions() {}

  std::chrono::milliseconds timeout{std::chrono::seconds(8)};
  WebhookHosts hosts;
  // A PEM file of trusted roots replacing the system store (tests); peers are always
  // verified.
  std::string ca_file;
  // Stamps the generic body.
  std::function<std::int64_t()> now_ms = &unix_now_ms;
};

// A plain, case-sensitive search for each host anywhere in the URL, in the order
// DingTalk, Feishu or Lark, WeCom.
WebhookService webhook_service_for(std::string_view url, const WebhookHosts& hosts = {});

// Compact JSON, keys in ascending byte order.
std::string webhook_body(WebhookService service, std::string_view title, std::string_view message, std::int64_t now_ms);

// The refusal a chat service put in a 2xx answer (DingTalk and WeCom `errcode`, Feishu/Lark
// `code`; 0 is success), with the service's own message; none for a generic webhook or an
// answer without such a code.
std::optional<std::string> chat_service_refusal(WebhookService service, std::string_view body);

// One POST of the title and message; nothing on a 2xx answer that no chat service refused,
// else the failure text.
// Redirects are not followed: a 3xx answer is a failure.
boost::asio::awaitable<Result<void>> send_alert_webhook(std::string url, std::string title, std::string message,
                                                        WebhookOptions options = {});

// Awaits one push and writes a failure as one diagnostic line naming only the host.
boost::asio::awaitable<void> webhook_push_task(std::string url, std::string title, std::string message,
                                               WebhookOptions options = {});

// The host of a URL, without scheme, credentials, port, path or query.
std::string webhook_log_host(std::string_view url);

}  // namespace quorvel
