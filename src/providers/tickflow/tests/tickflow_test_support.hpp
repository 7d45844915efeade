/*
 * Builds TickFlow clients for tests and reads their JSON fixtures. The FakeServer overload hands
 * its address to the string overload, which starts from the production options, so timeouts and
 * User-Agent match the real client; the address, service name, waits and clock are what differ.
 */
#pragma once
// A TickFlow client against a fake server ("{fake}/v1"), with recorded, shortened waits.

#include <memory>
#include <stdexcept>
#include <string>

#include "providers/tickflow/tickflow_client.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/recorded_waits.hpp"

namespace quorvel::testing {

inline std::string tickflow_fixture(const std::string& name) {
  return read_fixture_file(std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/providers/tickflow/tests/fixtures" / name);
}

inline std::unique_ptr<TickFlowClient> tickflow_client_for(
    const std::string& base_url, const RecordedWaits& waits = {},
    std::function<MonotonicInstant()> clock = &std::chrono::steady_clock::now) {
  http::ClientOptions o = tickflow_client_options();
  o.service.clear();  // no environment override in tests
  o.base_url = base_url + "/v1";
  auto c = build_tickflow_client(std::move(o), waits.fn(), std::move(clock));
  // Throwing on a failed build lets tests dereference the returned pointer without a check.
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

inline std::unique_ptr<TickFlowClient> tickflow_client_for(const FakeServer& server, const RecordedWaits& waits = {}) {
  return tickflow_client_for(server.base_url(), waits);
}

}  // namespace quorvel::testing
