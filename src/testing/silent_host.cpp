#include "testing/silent_host.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvel::testing {

namespace {

int bound_socket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

SilentHost::SilentHost() {
  listener_ = bound_socket(&port_);
  if (::listen(listener_, 512) != 0) throw std::runtime_error("listen failed");
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      held_.push_back(c);  // read nothing, answer nothing
      ++accepted_;
    }
  });
}

SilentHost::~SilentHost() {
  stopping_ = true;
  thread_.join();
  for (int c : held_) ::close(c);
  ::close(listener_);
}

std::string SilentHost::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

int closed_port() {
  int port = 0;
  const int fd = bound_socket(&port);
  ::close(fd);  // bound once, never listened on: refused from now on
  return port;
}

}  // namespace quorvel::testing
