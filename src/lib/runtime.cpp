#include "lib/runtime.hpp"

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
  // other (a blocking job's caller): two rounds reach both.
  for (int round = 0; round < 2; ++round) {
    blocking_.abandon();
    tasks_.abandon();
  }
}

unsigned Runtime::default_workers() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}

}  // namespace quorvel
