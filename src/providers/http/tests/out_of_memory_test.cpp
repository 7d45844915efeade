// A transfer whose body cannot be stored: the request fails with our text, nothing is
// thrown through libcurl, and the transport thread goes idle again.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "providers/http/http_client.hpp"
#include "testing/fake_server.hpp"
#include "testing/run_await.hpp"

namespace {

// Allocations larger than this fail while a test says so.
std::atomic<std::size_t> g_fail_above{static_cast<std::size_t>(-1)};

void* allocate(std::size_t n) {
  if (n > g_fail_above.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

// Answers every connection with one fixed response, built before any allocation may fail
// (a server of its own: the fake server copies its bodies while answering).
class FixedAnswerServer {
public:
  explicit FixedAnswerServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(fd_, 16);
    socklen_t len = sizeof at;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FixedAnswerServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  void serve() {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::size_t seen = 0;
      char last4[4] = {};
      // Until the end of the request's head.
      for (bool head_done = false; !head_done;) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !head_done; ++i) {
          last4[seen++ % 4] = buf[i];
          head_done = seen >= 4 && last4[(seen - 4) % 4] == '\r' && last4[(seen - 3) % 4] == '\n' &&
                      last4[(seen - 2) % 4] == '\r' && last4[(seen - 1) % 4] == '\n';
        }
      }
      for (std::size_t done = 0; done < response_.size();) {
        const ssize_t n = ::send(c, response_.data() + done, response_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  }

  std::string response_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quorvel::http {
namespace {

using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

TEST(HttpTransport, AllocationFailureFailsTheRequestAndLeavesTheThreadIdle) {
  const std::size_t size = 8u << 20;
  FixedAnswerServer big("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(size) +
                        "\r\nConnection: close\r\n\r\n" + std::string(size, 'x'));
  FakeServer server;
  server.on_get("/small", Reply::text("ok", "text/plain"));
  auto client = Client::build({});
  ASSERT_TRUE(client);

  g_fail_above = 2u << 20;  // the body outgrows this
  for (int i = 0; i < 3; ++i) {
    auto r = run_await(client->get(big.url() + "/big"));
    ASSERT_FALSE(r) << r->status;
    EXPECT_EQ(r.error(), "内存不足，请求未能完成");
  }
  g_fail_above = static_cast<std::size_t>(-1);

  auto ok = run_await(client->get(server.base_url() + "/small"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->body, "ok");

  // Nothing in flight: the process sleeps (a spinning transport burns the whole wait).
  const double before = process_cpu_seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(process_cpu_seconds() - before, 0.2);
}

}  // namespace
}  // namespace quorvel::http
