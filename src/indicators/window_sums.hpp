#pragma once
// Sums over every window of n elements, each window summed afresh from 0 with its oldest
// element first. Several windows run side by side; each keeps its own order of
// additions, so the results are bit for bit those of one window at a time.

#include <cstddef>

namespace quorvel::indicators {

// For every window end i in [first_end, len): acc = init(i); add(acc, j, k) for the
// window's elements j = i - n + 1 + k, k = 0 ... n - 1 in order; then emit(i, acc).
// Requires n >= 1 and first_end >= n - 1. Lanes windows are summed side by side.
template <std::size_t Lanes = 4, class Init, class Add, class Emit>
void sum_windows(std::size_t first_end, std::size_t len, std::size_t n, Init init, Add add, Emit emit) {
  using Acc = decltype(init(first_end));
  std::size_t i = first_end;
  for (; i + Lanes <= len; i += Lanes) {
    Acc a[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) a[l] = init(i + l);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t l = 0; l < Lanes; ++l) add(a[l], s + k + l, k);
    for (std::size_t l = 0; l < Lanes; ++l) emit(i + l, a[l]);
  }
  for (; i < len; ++i) {
    Acc a = init(i);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) add(a, s + k, k);
    emit(i, a);
  }
}

}  // namespace quorvel::indicators
