#pragma once
// Sums over every window of n elements, each window summed afresh from its oldest
// element, in order. Many windows run side by side, eight to a vector (simd.hpp); each
// lane keeps its own window's order of additions, so the results are bit for bit those
// of one window at a time.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "indicators/simd.hpp"

namespace quorvel::indicators {

// For every window end i in [first_end, len): a = init(zero, i); add(a, j, k) for the
// window's elements j = i - n + 1 + k, k = 0 ... n - 1 in order; then emit(i, a). The
// callbacks are generic over the lane type T (double, or simd::V8 for eight window ends
// i ... i + 7 at once), which they receive as `zero`; add's j is then the index of the
// first lane's element, and simd::load(&x[j], zero) reads the lanes' elements. Requires
// n >= 1 and first_end >= n - 1. `Unroll` vectors of windows are summed together.
template <std::size_t Unroll = 2, class Init, class Add, class Emit>
[[gnu::always_inline]] inline void sum_windows(std::size_t first_end, std::size_t len, std::size_t n, Init init,
                                               Add add, Emit emit) {
  using simd::V8;
  constexpr std::size_t W = simd::kLanes;
  std::size_t i = first_end;
  for (; i + Unroll * W <= len; i += Unroll * W) {
    using Acc = decltype(init(V8{}, i));
    Acc a[Unroll];  // unrolled loops keep the accumulators in registers
#pragma GCC unroll 8
    for (std::size_t u = 0; u < Unroll; ++u) a[u] = init(V8{}, i + u * W);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k)
#pragma GCC unroll 8
      for (std::size_t u = 0; u < Unroll; ++u) add(a[u], s + k + u * W, k);
#pragma GCC unroll 8
    for (std::size_t u = 0; u < Unroll; ++u) emit(i + u * W, a[u]);
  }
  for (; i + W <= len; i += W) {
    auto a = init(V8{}, i);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) add(a, s + k, k);
    emit(i, a);
  }
  for (; i < len; ++i) {
    auto a = init(0.0, i);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) add(a, s + k, k);
    emit(i, a);
  }
}

// Accumulators of two and three sums, of doubles or of vectors.
template <class T>
struct Sums2 {
  T a, b;
};
template <class T>
struct Sums3 {
  T a, b, c;
};

// Hands a vector of windows to f one lane at a time, for results with conditions:
// f(i + l, lane l of each field...) for l = 0 ... 7, or f(i, fields...) for doubles.
template <class F, class... T>
[[gnu::always_inline]] inline void each_lane(std::size_t i, F f, T... fields) {
  if constexpr ((std::is_same_v<T, double> && ...)) {
    f(i, fields...);
  } else {
    double lanes[sizeof...(T)][simd::kLanes];
    std::size_t at = 0;
    ((simd::store(lanes[at++], fields)), ...);
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      for (std::size_t l = 0; l < simd::kLanes; ++l) f(i + l, lanes[K][l]...);
    }(std::index_sequence_for<T...>{});
  }
}

}  // namespace quorvel::indicators
