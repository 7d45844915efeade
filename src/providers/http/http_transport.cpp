#include "providers/http/http_transport.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>

#include <curl/curl.h>

namespace quorvel::http {

namespace {

constexpr const char* kCancelled = "请求已取消";
constexpr const char* kOutOfMemory = "内存不足，请求未能完成";

void global_init_once() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

void call_done(const TransferDone& done, Result<Response> r) {
  try {
    done(std::move(r));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http completion failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "http completion failed\n");
  }
}

}  // namespace

struct Transport::Active {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  Transfer transfer;
  TransferDone done;
  Response response;
  bool too_large = false;
  bool out_of_memory = false;

  ~Active() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* self) {
    auto* a = static_cast<Active*>(self);
    const std::size_t len = size * n;
    if (a->response.body.size() + len > a->transfer.max_body_bytes) {
      a->too_large = true;
      return 0;
    }
    // Nothing may be thrown through libcurl: a failed allocation ends this transfer only.
    try {
      a->response.body.append(data, len);
    } catch (const std::bad_alloc&) {
      a->out_of_memory = true;
      a->response.body = std::string();
      return 0;
    }
    return len;
  }
};

std::string transport_error_text(int code, bool body_too_large) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OPERATION_TIMEDOUT: return "请求超时";
    case CURLE_COULDNT_RESOLVE_HOST: return "无法解析主机名";
    case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析代理服务器";
    case CURLE_COULDNT_CONNECT: return "无法连接服务器";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return "TLS 证书验证失败";
    case CURLE_SSL_CONNECT_ERROR: return "TLS 握手失败";
    case CURLE_GOT_NOTHING: return "服务器未回复即关闭了连接";
    case CURLE_SEND_ERROR: return "发送时连接中断";
    case CURLE_RECV_ERROR: return "接收时连接中断";
    case CURLE_PARTIAL_FILE: return "响应不完整";
    case CURLE_TOO_MANY_REDIRECTS: return "重定向次数过多";
    case CURLE_URL_MALFORMAT: return "URL 无效";
    case CURLE_UNSUPPORTED_PROTOCOL: return "URL 协议不被允许";
    case CURLE_BAD_CONTENT_ENCODING: return "响应无法解压";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY: return "服务器回复格式错误";
    case CURLE_WRITE_ERROR:
      if (body_too_large) return "响应体过大";
      break;
    case CURLE_ABORTED_BY_CALLBACK: return kCancelled;
    default: break;
  }
  return "请求失败 (传输错误 " + std::to_string(code) + ")";
}

Transport::Transport() {
  global_init_once();
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

Transport::~Transport() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  thread_.join();
  for (auto& [t, done] : pending_) call_done(done, err(kCancelled));
  for (auto& a : active_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), a->easy);
    call_done(a->done, err(kCancelled));
  }
  active_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void Transport::submit(Transfer t, TransferDone done) {
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      pending_.emplace_back(std::move(t), std::move(done));
      done = nullptr;
    }
  }
  if (done) {
    call_done(done, err(kCancelled));
    return;
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void Transport::start_pending() {
  std::deque<std::pair<Transfer, TransferDone>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(pending_);
  }
  while (!batch.empty()) {
    auto [t, done] = std::move(batch.front());
    batch.pop_front();
    try {
      start_one(std::move(t), done);
    } catch (const std::bad_alloc&) {
      // Every transfer is answered, even one that could not be set up.
      call_done(done, err(kOutOfMemory));
    }
  }
}

void Transport::start_one(Transfer t, TransferDone& done) {
  {
    auto a = std::make_unique<Active>();
    a->transfer = std::move(t);
    const Transfer& x = a->transfer;
    CURL* e = a->easy = curl_easy_init();
    if (e == nullptr) {
      call_done(done, err(kOutOfMemory));
      return;
    }
    for (const auto& line : x.header_lines) a->headers = curl_slist_append(a->headers, line.c_str());
    a->headers = curl_slist_append(a->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_URL, x.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that started on https never follows a redirect to plain http.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, x.url.rfind("https://", 0) == 0 ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
    curl_easy_setopt(e, CURLOPT_USERAGENT, x.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(x.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(x.total_timeout.count()));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, x.follow_redirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (!x.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, x.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, x.no_proxy.c_str());
    if (x.method == Method::Post) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, x.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body.size()));
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Active::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, a.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, a.get());
    active_.reserve(active_.size() + 1);  // the push below cannot throw once it is added
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
      call_done(done, err(kOutOfMemory));
      return;
    }
    a->done = std::move(done);
    active_.push_back(std::move(a));
  }
}

void Transport::finish(Active* a, int code) {
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), a->easy);
  auto it = std::find_if(active_.begin(), active_.end(), [a](const auto& p) { return p.get() == a; });
  if (it == active_.end()) return;
  std::unique_ptr<Active> owned = std::move(*it);
  active_.erase(it);
  TransferDone done = std::move(a->done);
  try {
    call_done(done, result_of(a, code));
  } catch (const std::bad_alloc&) {
    call_done(done, err(kOutOfMemory));
  }
}

Result<Response> Transport::result_of(Active* a, int code) {
  Result<Response> r = err("");
  if (a->out_of_memory) {
    r = err(kOutOfMemory);
  } else if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &status);
    char* ct = nullptr;
    curl_easy_getinfo(a->easy, CURLINFO_CONTENT_TYPE, &ct);
    a->response.status = status;
    if (ct) a->response.content_type = ct;
    // The first byte of the answer came this long before the transfer ended.
    curl_off_t total = 0, first_byte = 0;
    curl_easy_getinfo(a->easy, CURLINFO_TOTAL_TIME_T, &total);
    curl_easy_getinfo(a->easy, CURLINFO_STARTTRANSFER_TIME_T, &first_byte);
    a->response.headers_at =
        std::chrono::steady_clock::now() - std::chrono::microseconds(std::max<curl_off_t>(0, total - first_byte));
    r = std::move(a->response);
  } else {
    r = err(transport_error_text(code, a->too_large));
  }
  return r;
}

void Transport::run() {
  CURLM* m = static_cast<CURLM*>(multi_);
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    try {
      start_pending();
      int running = 0;
      curl_multi_perform(m, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        finish(static_cast<Active*>(priv), msg->data.result);
      }
    } catch (const std::bad_alloc&) {
      std::fputs("http transport: out of memory\n", stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "http transport: %s\n", e.what());
    }
    curl_multi_poll(m, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace quorvel::http
