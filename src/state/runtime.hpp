#pragma once
// The asynchronous runtime: a multi-threaded executor for tasks and outside requests,
// and a separate blocking pool for heavy computations.

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "async/task_failure.hpp"

namespace quorvel {

namespace asio = boost::asio;

class Runtime {
public:
  explicit Runtime(unsigned workers = default_workers(), unsigned blocking = default_workers());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool::executor_type executor() { return tasks_.get_executor(); }
  asio::thread_pool::executor_type blocking_executor() { return blocking_.get_executor(); }

  // Starts a detached task; an exception that escapes it becomes one diagnostic line.
  template <class Awaitable>
  void spawn(Awaitable&& task, const char* what = "task") {
    asio::co_spawn(executor(), std::forward<Awaitable>(task), [what, started = Started(live_)](std::exception_ptr e) {
      if (e) report_task_failure(what, e);
    });
  }

  // Runs f on the blocking pool and resumes the caller on the task executor.
  // g++ 12 destroys an aggregate temporary (a lambda with captures, T{...}) that appears
  // inside a co_await expression twice: name such values before awaiting. Callers too:
  // `auto job = [...] {...}; co_await run_blocking(std::move(job));`.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
    using R = std::invoke_result_t<F>;
    auto job = [f = std::move(f), started = Started(live_)]() mutable -> asio::awaitable<R> { co_return f(); };
    co_return co_await asio::co_spawn(blocking_executor(), std::move(job), asio::use_awaitable);
  }

  // Ends the threads, then destroys the tasks that had not finished, so that their frames
  // go now, while what they reference still exists, not when the runtime goes.
  void stop();
  static unsigned default_workers();

private:
  // Held by a task started here for as long as the task exists.
  class Started {
  public:
    explicit Started(std::atomic<std::size_t>& n) : n_(&n) { n_->fetch_add(1); }
    Started(Started&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
    Started& operator=(Started&&) = delete;
    ~Started() {
      if (n_) n_->fetch_sub(1);
    }

  private:
    std::atomic<std::size_t>* n_;
  };

  // A pool whose abandoned work can be destroyed before the pool itself goes.
  class Pool : public asio::thread_pool {
  public:
    using asio::thread_pool::thread_pool;
    // Destroys every handler still queued or waiting on a timer or socket (with the
    // coroutine frames they own); what is posted afterwards waits for the pool's end.
    void abandon() { shutdown(); }
  };
  std::atomic<std::size_t> live_{0};  // before the pools: their handlers hold Started
  Pool tasks_;
  Pool blocking_;
};

}  // namespace quorvel
