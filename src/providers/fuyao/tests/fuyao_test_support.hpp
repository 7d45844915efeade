#pragma once
// A Fuyao client against a fake server, with waits that are recorded and shortened.

#include <stdexcept>
#include <string>

#include "providers/fuyao/fuyao_client.hpp"
#include "testing/fake_server.hpp"
#include "testing/fixture_file.hpp"
#include "testing/recorded_waits.hpp"

namespace quorvel::testing {

inline std::string fuyao_fixture(const std::string& name) {
  return read_fixture_file(std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/providers/fuyao/tests/fixtures" / name);
}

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
