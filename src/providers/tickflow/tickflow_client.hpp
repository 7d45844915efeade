#pragma once
// The TickFlow free API (no key): one client for the whole run, shared by every TickFlow
// request, with the in-memory instrument catalogue and the lock that lets one loader at a
// time download and store exchange lists. Its base address is a setting ending in "/v1"
// (QUORVEL_TICKFLOW_BASE_URL overrides it).

#include <functional>
#include <memory>
#include <optional>

#include "async/async_mutex.hpp"
#include "async/wait_fn.hpp"
#include "providers/http/http_client.hpp"
#include "providers/tickflow/tickflow_catalog.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr const char* kTickFlowBaseUrl = "https://api.tickflow.quorvel.example/v1";
inline constexpr const char* kTickFlowUserAgent = "tamsek-desktop/0.1";

struct TickFlowClient {
  TickFlowClient(http::Client web, WaitFn wait_between, std::function<MonotonicInstant()> clock)
      : web_client(std::move(web)), wait(std::move(wait_between)), monotonic_now(std::move(clock)) {}
  TickFlowClient(const TickFlowClient&) = delete;
  TickFlowClient& operator=(const TickFlowClient&) = delete;

  // 25 s in total, 8 s to connect; every TickFlow request goes through it ("/klines",
  // "/klines/batch", "/exchanges", "/exchanges/{code}/instruments").
  http::Client web_client;
  SharedCatalog catalog;
  // Held by a loader from before its first store query until its lists are stored.
  AsyncMutex catalog_load_lock;
  // A search-started load whose lists all failed: no new one before this instant (only
  // read and written by the holder of catalog_load_lock).
  std::optional<MonotonicInstant> catalog_retry_after;
  WaitFn wait;  // the 350 ms pause between list attempts
  std::function<MonotonicInstant()> monotonic_now;
};

http::ClientOptions tickflow_client_options();

// Start-up: the settings above with the environment override.
Result<std::unique_ptr<TickFlowClient>> build_tickflow_client();
// Tests and benchmarks: other options, waits or clock.
Result<std::unique_ptr<TickFlowClient>> build_tickflow_client(
    http::ClientOptions options, WaitFn wait = timer_wait(),
    std::function<MonotonicInstant()> clock = &std::chrono::steady_clock::now);

}  // namespace quorvel
