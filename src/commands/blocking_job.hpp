#pragma once
// A heavy job on the runtime's blocking pool, its abnormal end turned into an error text
// that names the job and carries the failure's message.

#include <exception>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>

#include "host/command_core.hpp"
#include "state/runtime.hpp"
#include "util/result.hpp"

namespace quorvel {

template <class F>
boost::asio::awaitable<Result<std::invoke_result_t<F>>> run_blocking_job(Runtime& runtime, std::string_view job, F f) {
  std::string failure;
  try {
    co_return co_await runtime.run_blocking(std::move(f));
  } catch (const std::bad_alloc&) {
    failure = host::kOutOfMemoryText;
  } catch (const std::exception& e) {
    failure = fmt::format("job {} failed: {}", job, e.what());
  } catch (...) {
    failure = fmt::format("job {} failed", job);
  }
  co_return err(std::move(failure));
}

}  // namespace quorvel
