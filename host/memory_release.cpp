#include "host/memory_release.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <malloc.h>

namespace quorvel::host {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Quiet time after the last large call before releasing. Large calls that follow each
// other closely reuse the memory instead: releasing between them would only make the
// next one fault its pages in again (and the release holds each arena's lock while it
// walks it, some 100 ms after a 16 MB call).
constexpr auto kQuiet = 1s;

struct Releaser {
  std::mutex mu;
  std::condition_variable wake;
  std::optional<Clock::time_point> last;

  void request() {
    {
      std::lock_guard lock(mu);
      last = Clock::now();
    }
    wake.notify_one();
  }

  [[noreturn]] void run() {
    std::unique_lock lock(mu);
    for (;;) {
      wake.wait(lock, [&] { return last.has_value(); });
      const auto due = *last + kQuiet;
      if (Clock::now() < due) {
        wake.wait_until(lock, due);
        continue;
      }
      last.reset();
      lock.unlock();
      release_free_memory();
      lock.lock();
    }
  }
};

// Started on first use and never destroyed: it may be asked until the process ends.
Releaser& releaser() {
  static Releaser* r = [] {
    auto* made = new Releaser();
    std::thread([made] { made->run(); }).detach();
    return made;
  }();
  return *r;
}

}  // namespace

void set_process_memory_policy() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimOnFreeBytes));
}

void release_memory_after(std::size_t transient_bytes) {
  if (transient_bytes >= kLargeCallBytes) releaser().request();
}

namespace {

struct Hooks {
  std::mutex mu;
  std::vector<void (*)()> list;
};

Hooks& hooks() {
  static auto* h = new Hooks();  // asked until the process ends
  return *h;
}

}  // namespace

void add_memory_release_hook(void (*hook)()) {
  std::lock_guard lock(hooks().mu);
  if (std::find(hooks().list.begin(), hooks().list.end(), hook) == hooks().list.end()) hooks().list.push_back(hook);
}

bool release_free_memory() {
  std::vector<void (*)()> run;
  {
    std::lock_guard lock(hooks().mu);
    run = hooks().list;
  }
  for (auto* hook : run) hook();
  return malloc_trim(0) != 0;
}

}  // namespace quorvel::host
