#include "testing/fake_server.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <httplib.h>

extern char** environ;

namespace quorvel::testing {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lc = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lc(a[i]) != lc(b[i])) return false;
  }
  return true;
}

// Runs a program with arguments (no shell); true when it exits with 0.
bool run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Reply Reply::json(std::string body, int status) { return text(std::move(body), "application/json", status); }

Reply Reply::text(std::string body, std::string content_type, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

Reply Reply::file(const std::filesystem::path& path, std::string content_type, int status) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text(std::move(body), std::move(content_type), status);
}

Reply Reply::status_only(int status) { return text("", "text/plain", status); }

Reply Reply::silence() {
  Reply r;
  r.silent = true;
  return r;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(const std::string& key) const {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

std::unique_ptr<TestCertificate> TestCertificate::create() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-cert-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  auto c = std::unique_ptr<TestCertificate>(new TestCertificate());
  c->dir_ = tmpl;
  c->cert_ = c->dir_ / "cert.pem";
  c->key_ = c->dir_ / "key.pem";
  const bool ok = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", c->key_.string(), "-out", c->cert_.string(), "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  if (!ok) throw std::runtime_error("openssl could not make a test certificate");
  return c;
}

TestCertificate::~TestCertificate() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

FakeServer::FakeServer() {
  server_ = std::make_unique<httplib::Server>();
  start(false);
}

FakeServer::FakeServer(const TestCertificate& cert) {
  server_ = std::make_unique<httplib::SSLServer>(cert.cert_file().c_str(), cert.key_file().c_str());
  if (!server_->is_valid()) throw std::runtime_error("TLS fake server could not start");
  start(true);
}

FakeServer::~FakeServer() { stop(); }

std::string FakeServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeServer::on(std::string method, std::string path, std::vector<Reply> replies) {
  std::lock_guard lock(mu_);
  routes_[{std::move(method), std::move(path)}] = {std::move(replies), 0};
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t FakeServer::request_count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

std::optional<Reply> FakeServer::next_reply(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = routes_.find({method, path});
  if (it == routes_.end() || it->second.first.empty()) return std::nullopt;
  auto& [replies, next] = it->second;
  const Reply r = replies[std::min(next, replies.size() - 1)];
  ++next;
  return r;
}

void FakeServer::wait_or_stop(std::optional<std::chrono::milliseconds> d) {
  std::unique_lock lock(mu_);
  if (d) cv_.wait_for(lock, *d, [this] { return stopping_; });
  else cv_.wait(lock, [this] { return stopping_; });
}

void FakeServer::start(bool tls) {
  tls_ = tls;
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    rec.body = req.body;
    rec.received_at = std::chrono::steady_clock::now();
    for (const auto& [k, v] : req.params) rec.params.emplace(k, v);
    for (const auto& [k, v] : req.headers) rec.headers.emplace_back(k, v);
    {
      std::lock_guard lock(mu_);
      requests_.push_back(std::move(rec));
    }
    const auto reply = next_reply(req.method, req.path);
    if (!reply) {
      res.status = 404;
      res.set_content("no fake route", "text/plain");
      return;
    }
    if (reply->silent) wait_or_stop(std::nullopt);
    else if (reply->delay.count() > 0) wait_or_stop(reply->delay);
    res.status = reply->status;
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    if (reply->body_delay.count() == 0) {
      res.set_content(reply->body, reply->content_type.c_str());
      return;
    }
    // Headers (with the length) go out first; the body follows after the pause.
    res.set_content_provider(reply->body.size(), reply->content_type.c_str(),
                             [this, body = reply->body, pause = reply->body_delay](std::size_t offset, std::size_t,
                                                                                   httplib::DataSink& sink) {
                               if (offset == 0) wait_or_stop(pause);
                               sink.write(body.data() + offset, body.size() - offset);
                               return true;
                             });
  };
  const char* any_path = R"(/.*)";
  server_->Get(any_path, handler);
  server_->Post(any_path, handler);
  server_->Put(any_path, handler);
  server_->Delete(any_path, handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be lost and the destructor would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeServer::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace quorvel::testing
