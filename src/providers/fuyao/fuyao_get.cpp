/*
 * Performs one keyed Fuyao request and turns the answer into a value or an error text.
 * fuyao_get_value supplies a decoder, fuyao_request sends and retries, and read_fuyao_envelope
 * takes the body apart in between. The decoder writes the data into the caller's own variable and
 * can run once per attempt, while fuyao_request itself returns only success or failure.
 */
#include "providers/fuyao/fuyao_get.hpp"

#include <chrono>

#include <fmt/format.h>

#include "providers/http/body_decoding.hpp"
#include "providers/http/url_encoding.hpp"

namespace quorvel {

namespace {

// The wait grows with the attempt: 600 ms after the first, 1200 ms after the second; the third is
// final.
constexpr std::chrono::milliseconds kRetryStep{600};
constexpr int kMaxAttempts = 3;

// Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up do not count as control characters.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The service's message, placed in our texts: printable, of bounded length, and without
// the key should the service echo it.
std::string service_message(const std::optional<std::string>& m, std::string_view api_key) {
  if (!m) return "未知业务错误";
  std::string text = *m;
  // An empty key would match at each position, so it is skipped. Continuing at + 3 steps over the
  // inserted asterisks, so a key made of asterisks is not found in them again. Masking precedes
  // shortening, as a cut key would no longer match.
  if (!api_key.empty())
    for (auto at = text.find(api_key); at != std::string::npos; at = text.find(api_key, at + 3))
      text.replace(at, api_key.size(), "***");
  return http::body_excerpt(text, 300);
}

std::string business_error(std::int32_t code, const std::optional<std::string>& message, std::string_view api_key) {
  const std::string m = service_message(message, api_key);
  switch (code) {
    case 2001: return fmt::format("API Key 无效或缺失 (code=2001): {}", m);
    case 2003: return fmt::format("API Key 无权访问此接口 (code=2003): {}", m);
    case 4001: return fmt::format("触发扶摇 API 频率限制 (code=4001): {}", m);
    default: return fmt::format("扶摇 API 错误 (code={}): {}", code, m);
  }
}

}  // namespace

bool fuyao_key_transport_allowed(std::string_view url) {
  // Judged on the host libcurl connects to, not on how the text begins.
  const auto target = http::url_target(std::string(url));
  if (!target || target->has_user_info) return false;
  return target->scheme == "https" || (target->scheme == "http" && target->host == "127.0.0.1");
}

// Members may come in any order, so data can be read before code is known. read_data must consume
// exactly one value for the reader to go on, and is not called for a null data.
EnvelopeHead read_fuyao_envelope(std::string_view body, const std::function<void(json::JsonReader&)>& read_data) {
  json::JsonReader r(body);
  EnvelopeHead head;
  bool has_code = false;
  r.read_object(
      [&](std::string_view key) {
        if (key == "code") {
          head.code = r.read_i32();
          has_code = true;
        } else if (key == "message") {
          head.message = r.read_opt_string();
        } else if (key == "data") {
          head.has_data = !r.try_null();
          if (head.has_data) read_data(r);
        } else {
          r.skip();
        }
      },
      "struct ApiEnvelope");
  if (!has_code) r.fail_missing("code");
  r.finish();
  return head;
}

boost::asio::awaitable<Result<void>> fuyao_request(const FuyaoClient& client, std::string api_key, std::string path,
                                                   http::QueryPairs query, const EnvelopeDecoder& decode) {
  if (has_control(api_key)) co_return err("网络请求失败: API Key 含有控制字符或换行，已拒绝发送");
  for (int attempt = 1;; ++attempt) {
    // Built anew on each attempt because send receives it by move.
    http::Request request;
    request.url = path;
    request.query = query;
    request.headers = {{"X-api-key", api_key}};
    request.sends_credential = true;
    // Checked for every request: the address is the client's, but nothing may send the
    // key in the clear to anything but the loopback fakes.
    auto url = client.http.resolve_url(request);
    if (!url) co_return err("网络请求失败: " + url.error());
    if (!fuyao_key_transport_allowed(*url)) co_return err("网络请求失败: 拒绝通过非 HTTPS 连接发送 API Key");

    auto response = co_await client.http.send(std::move(request));
    if (!response) co_return err("网络请求失败: " + response.error());
    // On the third attempt this is false, and the 429 is reported as an HTTP error below.
    if (response->status == 429 && attempt < kMaxAttempts) {
      co_await client.wait(kRetryStep * attempt);
      continue;
    }
    if (!response->success()) co_return err(fmt::format("扶摇 API 返回 HTTP {}", response->status));

    EnvelopeHead head;
    try {
      head = decode(response->body);
    } catch (const json::JsonReadError& e) {
      co_return err(std::string("解析响应 JSON 失败: ") + e.what());
    }
    if (head.code == 4001 && attempt < kMaxAttempts) {
      co_await client.wait(kRetryStep * attempt);
      continue;
    }
    if (head.code == 0) {
      if (!head.has_data) co_return err("扶摇 API 返回空 data 字段");
      co_return Result<void>{};
    }
    co_return err(business_error(head.code, head.message, api_key));
  }
}

boost::asio::awaitable<Result<nlohmann::json>> fuyao_get_value(const FuyaoClient& client, std::string api_key,
                                                               std::string path, http::QueryPairs query) {
  // Must live in this coroutine while fuyao_request runs, since the decoder writes to it by
  // reference.
  nlohmann::json data;
  const EnvelopeDecoder decode = [&data](std::string_view body) {
    // Clears what an earlier, retried answer may have left.
    data = nullptr;
    return read_fuyao_envelope(body, [&data](json::JsonReader& r) { data = r.read_value(); });
  };
  auto done = co_await fuyao_request(client, std::move(api_key), std::move(path), std::move(query), decode);
  if (!done) co_return Error{done.error()};
  co_return std::move(data);
}

}  // namespace quorvel
