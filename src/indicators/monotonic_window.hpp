#pragma once
// The best values of a sliding window in amortised O(1) per bar: a monotonic queue of
// indices, best first. NaN values never enter, and of two equal values the later one
// is kept, as a scan from the oldest element with "not below" (or "not above") would.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace quorvel::indicators {

struct KeepHighest {
  static bool replaces(double x, double kept) { return x >= kept; }
};
struct KeepLowest {
  static bool replaces(double x, double kept) { return x <= kept; }
};

template <class Keep>
class MonotonicWindow {
public:
  explicit MonotonicWindow(std::span<const double> v) : v_(v), idx_(v.size()) {}

  void push(std::size_t j) {
    const double x = v_[j];
    if (std::isnan(x)) return;
    while (tail_ > head_ && Keep::replaces(x, v_[idx_[tail_ - 1]])) --tail_;
    idx_[tail_++] = j;
  }
  // Forgets the elements before index `first`.
  void drop_before(std::size_t first) {
    while (head_ < tail_ && idx_[head_] < first) ++head_;
  }
  bool empty() const { return head_ == tail_; }
  std::size_t best_index() const { return idx_[head_]; }
  double best() const { return v_[idx_[head_]]; }

private:
  std::span<const double> v_;
  std::vector<std::size_t> idx_;
  std::size_t head_ = 0, tail_ = 0;
};

}  // namespace quorvel::indicators
