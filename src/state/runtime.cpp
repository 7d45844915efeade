#include "state/runtime.hpp"

#include <algorithm>

namespace quorvel {

Runtime::Runtime(unsigned workers, unsigned blocking) : tasks_(workers), blocking_(blocking) {}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  tasks_.stop();
  blocking_.stop();
  tasks_.join();
  blocking_.join();
  // A frame destroyed on one pool posts the unwinding of the frame waiting on it to the
  // pool that frame runs on, which may be the other one, and so on along a chain: destroy
  // in rounds until no task started here is left. A task that no pool owns (kept alive by
  // a cycle) would never go, hence the bound.
  constexpr int kMinRounds = 2;
  constexpr int kMaxRounds = 64;
  for (int round = 0; round < kMaxRounds && (round < kMinRounds || live_.load() > 0); ++round) {
    blocking_.abandon();
    tasks_.abandon();
  }
}

unsigned Runtime::default_workers() { return std::clamp(std::thread::hardware_concurrency(), 2u, 16u); }

}  // namespace quorvel
