#pragma once
// Test helpers for clients with injectable waits and fixture files.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/async/wait_fn.hpp"

namespace quorvel::testing {

// A file's bytes, exactly.
inline std::string read_fixture_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every wait asked for, in order; each is really waited for a tenth of its length, so a
// fake server's request log still shows the spacing.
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

}  // namespace quorvel::testing
