#pragma once
// The answer of every connection test.

#include <cstdint>
#include <string>

namespace quorvel {

struct ConnectionTestResult {
  bool ok = false;
  std::string message;
  std::uint64_t latency_ms = 0;
};

// {"ok","message","latency_ms"}
std::string serialize_connection_test_result(const ConnectionTestResult& r);

}  // namespace quorvel
