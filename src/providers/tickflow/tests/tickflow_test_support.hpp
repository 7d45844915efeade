#pragma once
// A TickFlow client against a fake server ("{fake}/v1"), with recorded, shortened waits.

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/tickflow/tickflow_client.hpp"
#include "testing/fake_server.hpp"

namespace quorvel::testing {

inline std::string tickflow_fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/providers/tickflow/tests/fixtures" / name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TickFlowWaits {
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

inline std::unique_ptr<TickFlowClient> tickflow_client_for(
    const std::string& base_url, const TickFlowWaits& waits = {},
    std::function<MonotonicInstant()> clock = &std::chrono::steady_clock::now) {
  http::ClientOptions o = tickflow_client_options();
  o.service.clear();  // no environment override in tests
  o.base_url = base_url + "/v1";
  auto c = build_tickflow_client(std::move(o), waits.fn(), std::move(clock));
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

inline std::unique_ptr<TickFlowClient> tickflow_client_for(const FakeServer& server,
                                                           const TickFlowWaits& waits = {}) {
  return tickflow_client_for(server.base_url(), waits);
}

}  // namespace quorvel::testing
