#include "http_transfer.hpp"

#include <memory>

#include <curl/curl.h>

namespace quorvel::host::updater {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl() { static CurlGlobal once; }

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct TransferState {
  CURL* curl = nullptr;
  const TransferPolicy* policy = nullptr;
  TransferSink* sink = nullptr;
  bool started = false;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> content_length;
  std::string abort_reason;  // why a callback stopped the transfer
};

std::string size_text(std::uint64_t n) { return std::to_string(n) + " 字节"; }

void start(TransferState& s) {
  if (s.started) return;
  s.started = true;
  curl_off_t len = -1;
  if (curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
    s.content_length = static_cast<std::uint64_t>(len);
  if (s.sink->on_start) s.sink->on_start(s.content_length);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  if (!s.started) {
    start(s);
    if (s.policy->max_bytes && s.content_length && *s.content_length > s.policy->max_bytes) {
      s.abort_reason = "更新包过大 (" + size_text(*s.content_length) + ")";
      return CURL_WRITEFUNC_ERROR;
    }
  }
  s.received += n;
  if (s.policy->max_bytes && s.received > s.policy->max_bytes) {
    s.abort_reason = "更新包超过 " + size_text(s.policy->max_bytes);
    return CURL_WRITEFUNC_ERROR;
  }
  if (!s.sink->on_data(data, n)) {
    s.abort_reason = s.sink->write_error;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& s = *static_cast<TransferState*>(user);
  if (s.policy->cancel && s.policy->cancel->load()) {
    s.abort_reason = "更新已取消";
    return 1;
  }
  return 0;
}

std::string failure_text(CURLcode code, const TransferState& s) {
  if (!s.abort_reason.empty()) return s.abort_reason;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return "无法连接更新服务器";
    case CURLE_OPERATION_TIMEDOUT: return "更新服务器响应超时";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return "无法验证更新服务器的证书";
    case CURLE_SSL_CONNECT_ERROR: return "与更新服务器的安全连接失败";
    case CURLE_UNSUPPORTED_PROTOCOL: return "更新服务器重定向到了不允许的地址";
    case CURLE_TOO_MANY_REDIRECTS: return "更新服务器重定向次数过多";
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
      return "更新服务器返回 HTTP " + std::to_string(status);
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
      if (s.content_length)
        return "连接中断：已收到 " + std::to_string(s.received) + " / " + size_text(*s.content_length);
      return "与更新服务器的连接失败";
    default: return "下载失败 (传输错误 " + std::to_string(static_cast<int>(code)) + ")";
  }
}

}  // namespace

Result<void> check_transfer_url(const std::string& url, bool allow_loopback_http) {
  ensure_curl();
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return err("更新地址不是有效的 URL");
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
  const std::string s = scheme ? scheme : "", h = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  if (s == "https") return {};
  if (s == "http" && allow_loopback_http && h == "127.0.0.1") return {};
  return err("更新地址必须使用 https");
}

Result<std::uint64_t> transfer(const std::string& url, const TransferPolicy& policy, TransferSink& sink) {
  if (auto ok = check_transfer_url(url, policy.allow_loopback_http); !ok) return err(ok.error());
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return err("无法准备下载");
  TransferState state{curl.get(), &policy, &sink};
  const char* protocols = policy.allow_loopback_http ? "https,http" : "https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!policy.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, policy.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // A stalled transfer ends; a slow but moving one may take as long as it needs.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!policy.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, policy.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return err(failure_text(code, state));
  start(state);  // an empty body never reached the write callback
  if (state.content_length && state.received != *state.content_length)
    return err("连接中断：已收到 " + std::to_string(state.received) + " / " + size_text(*state.content_length));
  return state.received;
}

Result<std::string> fetch_text(const std::string& url, const TransferPolicy& policy) {
  std::string body;
  TransferSink sink;
  sink.on_data = [&body](const char* data, std::size_t n) {
    body.append(data, n);
    return true;
  };
  auto got = transfer(url, policy, sink);
  if (!got) return err(got.error());
  return body;
}

}  // namespace quorvel::host::updater
