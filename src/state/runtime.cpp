#include "state/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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

void Runtime::report_task_failure(const char* what, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "%s failed: %s\n", what, ex.what());
  } catch (...) {
    std::fprintf(stderr, "%s failed\n", what);
  }
}

}  // namespace quorvel
