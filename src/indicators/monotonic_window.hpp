#pragma once
// The best values of a sliding window in amortised O(1) per bar: a monotonic queue of
// indices, best first. NaN values never enter, and of two equal values the later one
// is kept, as a scan from the oldest element with "not below" (or "not above") would.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <span>

#include "indicators/scratch_arena.hpp"

namespace quorvel::indicators {

// A value that is NaN never replaces the kept one.
struct KeepHighest {
  static bool replaces(double x, double kept) { return x >= kept; }
  static bool strictly_better(double x, double kept) { return x > kept; }
};
struct KeepLowest {
  static bool replaces(double x, double kept) { return x <= kept; }
  static bool strictly_better(double x, double kept) { return x < kept; }
};

// For windows of at most `window` elements, pushed before the old ones are dropped: at
// most window + 1 indices are held at a time, in a ring.
template <class Keep>
class MonotonicWindow {
public:
  MonotonicWindow(std::span<const double> v, std::size_t window)
      : v_(v), idx_(std::bit_ceil(std::min(window, v.size()) + 2)), mask_(idx_.size() - 1) {}

  void push(std::size_t j) {
    const double x = v_[j];
    if (std::isnan(x)) return;
    while (tail_ > head_ && Keep::replaces(x, v_[at(tail_ - 1)])) --tail_;
    idx_[tail_++ & mask_] = j;
  }
  // Forgets the elements before index `first`.
  void drop_before(std::size_t first) {
    while (head_ < tail_ && at(head_) < first) ++head_;
  }
  bool empty() const { return head_ == tail_; }
  std::size_t best_index() const { return at(head_); }
  double best() const { return v_[at(head_)]; }

private:
  std::size_t at(std::size_t k) const { return idx_[k & mask_]; }
  std::span<const double> v_;
  ScratchVector<std::size_t> idx_;
  std::size_t mask_;
  std::size_t head_ = 0, tail_ = 0;  // counters; positions in the ring are masked
};

}  // namespace quorvel::indicators
