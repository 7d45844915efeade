#pragma once
// One thread running a libcurl multi handle: transfers of one client run there, so no
// caller's thread ever blocks on the network. Completion callbacks run on this thread
// and must only hand the result on.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "providers/http/http_types.hpp"
#include "util/result.hpp"

namespace quorvel::http {

// A request with everything resolved: the final URL and the transfer settings.
struct Transfer {
  Method method = Method::Get;
  std::string url;
  std::vector<std::string> header_lines;  // "Name: value", already validated
  std::string body;
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{0};
  std::chrono::milliseconds total_timeout{0};
  bool follow_redirects = false;
  std::string ca_file;  // empty: the system trust store
  std::string no_proxy;
  std::size_t max_body_bytes = 0;
};

using TransferDone = std::function<void(Result<Response>)>;

class Transport {
public:
  Transport();
  // Pending transfers are ended with "请求已取消" before the thread stops.
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // `done` is called exactly once, on the transport thread.
  void submit(Transfer t, TransferDone done);

private:
  struct Active;
  void run();
  void start_pending();
  void start_one(Transfer t, TransferDone& done);  // `done` is kept or called
  void finish(Active* a, int curl_code);
  static Result<Response> result_of(Active* a, int curl_code);

  void* multi_ = nullptr;  // CURLM*
  std::mutex mu_;
  std::deque<std::pair<Transfer, TransferDone>> pending_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Active>> active_;  // transport thread only
  std::thread thread_;
};

// Our own text for a libcurl result code (libcurl's texts can carry URLs and tokens).
std::string transport_error_text(int curl_code, bool body_too_large);

}  // namespace quorvel::http
