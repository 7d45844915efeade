#pragma once
// A host on 127.0.0.1 that accepts every connection and never answers, the way a
// firewall that drops a foreign host's packets looks from here. Connections stay open
// until the host goes.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

class SilentHost {
public:
  SilentHost();
  ~SilentHost();
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  // "http://127.0.0.1:PORT".
  std::string base_url() const;
  std::size_t connections() const { return accepted_.load(); }

private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::vector<int> held_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (connections are refused at once).
int closed_port();

}  // namespace quorvel::testing
