#pragma once
// The HTTP client of the Fuyao data API, built once at start-up and shared by every
// Fuyao request. Its base address is a setting (QUORVEL_FUYAO_BASE_URL overrides it).

#include "async/wait_fn.hpp"
#include "providers/http/http_client.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr const char* kFuyaoBaseUrl = "https://api.fuyao.quorvel.example";
inline constexpr const char* kFuyaoUserAgent = "TamSek-Desktop/0.1.0";

struct FuyaoClient {
  http::Client http;
  // The wait between attempts (a timer of the runtime; tests shorten it).
  WaitFn wait = timer_wait();
};

// 15 s per attempt from sending until the body is read (no separate connect time-out),
// the user agent above, the base address above.
http::ClientOptions fuyao_client_options();

// Start-up: the settings above with the environment override. Fails when the HTTP client
// cannot be built.
Result<FuyaoClient> build_fuyao_client();
// Tests and benchmarks: other options (a fake's address, its trusted roots), another wait.
Result<FuyaoClient> build_fuyao_client(http::ClientOptions options, WaitFn wait = timer_wait());

}  // namespace quorvel
