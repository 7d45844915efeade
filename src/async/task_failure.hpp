#pragma once
// One diagnostic line for an exception that ended a background task.

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace quorvel {

inline void report_task_failure(const char* what, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "%s failed: %s\n", what, ex.what());
  } catch (...) {
    std::fprintf(stderr, "%s failed\n", what);
  }
}

}  // namespace quorvel
