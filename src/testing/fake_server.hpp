#pragma once
// An in-process HTTP(S) server on 127.0.0.1 (a free port) for tests of outside services.
// Each route answers scripted replies in order (the last one repeats); every request is
// recorded. Nothing here ever reaches an outside address.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace quorvel::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};       // wait before answering
  std::chrono::milliseconds body_delay{0};  // wait between the headers and the body
  bool silent = false;                      // never answer (until the server stops)

  static Reply json(std::string body, int status = 200);
  static Reply text(std::string body, std::string content_type, int status = 200);
  // The body read byte for byte from a fixture file (GBK bodies stay GBK).
  static Reply file(const std::filesystem::path& path, std::string content_type, int status = 200);
  static Reply status_only(int status);
  static Reply silence();
};

struct RecordedRequest {
  std::string method;
  std::string path;                                // decoded path, without the query
  std::string target;                              // path and query exactly as sent
  std::multimap<std::string, std::string> params;  // decoded query pairs
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::steady_clock::time_point received_at;

  // The first header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> param(const std::string& key) const;
};

// A certificate for 127.0.0.1 and localhost, made by the openssl tool in a temporary
// folder that goes away with the object. The certificate is its own trust anchor.
class TestCertificate {
public:
  static std::unique_ptr<TestCertificate> create();
  ~TestCertificate();
  const std::filesystem::path& cert_file() const { return cert_; }
  const std::filesystem::path& key_file() const { return key_; }

private:
  std::filesystem::path dir_, cert_, key_;
};

class FakeServer {
public:
  FakeServer();                                      // plain HTTP
  explicit FakeServer(const TestCertificate& cert);  // HTTPS
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string base_url() const;

  // Replies for one method and decoded path, answered in order; the last one repeats.
  // Requests without a route get 404 "no fake route".
  void on(std::string method, std::string path, std::vector<Reply> replies);
  void on_get(std::string path, Reply reply) { on("GET", std::move(path), {std::move(reply)}); }
  void on_post(std::string path, Reply reply) { on("POST", std::move(path), {std::move(reply)}); }

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;

  // Releases silent and delayed handlers and stops listening (also done by the destructor).
  void stop();

private:
  void start(bool tls);
  std::optional<Reply> next_reply(const std::string& method, const std::string& path);
  void wait_or_stop(std::optional<std::chrono::milliseconds> d);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, std::pair<std::vector<Reply>, std::size_t>> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quorvel::testing
