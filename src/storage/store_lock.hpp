#pragma once
// The store's one lock. An operation abandoned by an unexpected fault while it holds
// the lock breaks it for the rest of the run: every later operation answers the
// broken-lock text without touching the database. A database failure is an ordinary
// error answer and leaves the lock intact.

#include <mutex>
#include <type_traits>

#include "storage/sqlite_db.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class StoreLock {
public:
  // Runs body() holding the lock; body returns a value (or nothing) and reports
  // database failures by throwing sql::SqlError.
  template <class F, class R = std::invoke_result_t<F>>
  Result<R> run(F&& body) {
    std::lock_guard lock(mu_);
    if (poisoned_) return err(kPoisonedLock);
    try {
      if constexpr (std::is_void_v<R>) {
        body();
        return Result<void>();
      } else {
        return Result<R>(body());
      }
    } catch (const sql::SqlError& e) {
      return err(e.what());
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() {
    std::lock_guard lock(mu_);
    return poisoned_;
  }

private:
  std::mutex mu_;
  bool poisoned_ = false;
};

}  // namespace quorvel
