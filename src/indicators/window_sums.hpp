#pragma once
// Sums over every window of n elements, each window summed afresh from 0 with its oldest
// element first. Several windows run side by side; each keeps its own order of
// additions, so the results are bit for bit those of one window at a time.

#include <cstddef>

namespace quorvel::indicators {

// For every window end i in [first_end, len): acc = init(i); add(acc, j, k) for the
// window's elements j = i - n + 1 + k, k = 0 ... n - 1 in order; then emit(i, acc).
// Requires n >= 1 and first_end >= n - 1.
template <class Init, class Add, class Emit>
void sum_windows(std::size_t first_end, std::size_t len, std::size_t n, Init init, Add add, Emit emit) {
  constexpr std::size_t kLanes = 4;
  std::size_t i = first_end;
  for (; i + kLanes <= len; i += kLanes) {
    auto a0 = init(i), a1 = init(i + 1), a2 = init(i + 2), a3 = init(i + 3);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) {
      add(a0, s + k, k);
      add(a1, s + k + 1, k);
      add(a2, s + k + 2, k);
      add(a3, s + k + 3, k);
    }
    emit(i, a0);
    emit(i + 1, a1);
    emit(i + 2, a2);
    emit(i + 3, a3);
  }
  for (; i < len; ++i) {
    auto a = init(i);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) add(a, s + k, k);
    emit(i, a);
  }
}

}  // namespace quorvel::indicators
