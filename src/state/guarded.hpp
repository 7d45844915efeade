#pragma once
// A value behind its own read-write lock, held only for a copy or a replace.

#include <mutex>
#include <shared_mutex>

namespace quorvel {

template <class T>
class Guarded {
public:
  explicit Guarded(T v = T{}) : v_(std::move(v)) {}
  T get() const {
    std::shared_lock lock(mu_);
    return v_;
  }
  void set(T v) {
    std::unique_lock lock(mu_);
    v_ = std::move(v);
  }

private:
  mutable std::shared_mutex mu_;
  T v_;
};

}  // namespace quorvel
