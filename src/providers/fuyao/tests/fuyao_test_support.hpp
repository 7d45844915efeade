#pragma once
// A Fuyao client against a fake server, with waits that are recorded and shortened.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/fuyao/fuyao_client.hpp"
#include "testing/fake_server.hpp"

namespace quorvel::testing {

inline std::string fuyao_fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/providers/fuyao/tests/fixtures" / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every wait asked for, in order; each is really waited for a tenth of its length, so the
// fake's request log still shows the spacing.
struct RecordedWaits {
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::chrono::milliseconds>> asked =
      std::make_shared<std::vector<std::chrono::milliseconds>>();

  WaitFn fn() const {
    return [mu = mu, asked = asked](std::chrono::milliseconds d) -> boost::asio::awaitable<void> {
      {
        std::lock_guard lock(*mu);
        asked->push_back(d);
      }
      co_await steady_wait(d / 10);
    };
  }
  std::vector<std::chrono::milliseconds> list() const {
    std::lock_guard lock(*mu);
    return *asked;
  }
};

inline http::ClientOptions fake_fuyao_options(const std::string& base_url) {
  http::ClientOptions o = fuyao_client_options();
  o.service.clear();  // no environment override in tests
  o.base_url = base_url;
  return o;
}

inline FuyaoClient fuyao_client_for(const FakeServer& server, const RecordedWaits& waits = {}) {
  auto c = build_fuyao_client(fake_fuyao_options(server.base_url()), waits.fn());
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

}  // namespace quorvel::testing
