#pragma once
// Sums over every window of n elements, each window summed afresh from its oldest
// element, in order. Many windows run side by side, one to a vector lane (simd.hpp);
// each lane keeps its own window's order of additions, so the results are bit for bit
// those of one window at a time.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "indicators/simd.hpp"

namespace quorvel::indicators {

// For every window end i in [first_end, len): a = init(zero, i); add(a, j, k) for the
// window's elements j = i - n + 1 + k, k = 0 ... n - 1 in order; then emit(i, a). The
// callbacks are generic over the lane type T (double, or the vector V for the window
// ends i ... i + kWidth<V> - 1 at once), which they receive as `zero`; add's j is then the
// index of the first lane's element, and simd::load(&x[j], zero) reads the lanes'
// elements. Requires n >= 1 and first_end >= n - 1. `Unroll` vectors of eight windows are
// summed together (twice as many of the narrower vectors, at most eight): enough
// independent additions to hide their latency, few enough to stay in the registers.
// ahead(e) is called for e = i + ends ... i + 2 * ends - 1 in order while a batch of
// `ends` windows from i is summed, one per step: a chain of its own there overlaps the
// sums and works out what the next batch's init reads.
struct NothingAhead {
  void operator()(std::size_t) const {}
};
template <simd::Vector V, std::size_t Unroll = 2, class Init, class Add, class Emit, class Ahead = NothingAhead>
[[gnu::always_inline]] inline void sum_windows(std::size_t first_end, std::size_t len, std::size_t n, Init init,
                                               Add add, Emit emit, Ahead ahead = {}) {
  constexpr std::size_t W = simd::kWidth<V>;
  constexpr std::size_t U = W == 8 ? Unroll : W == 4 ? std::min<std::size_t>(2 * Unroll, 8) : Unroll;
  constexpr std::size_t ends = U * W;
  std::size_t i = first_end;
  for (; i + ends <= len; i += ends) {
    using Acc = decltype(init(V{}, i));
    Acc a[U];  // unrolled loops keep the accumulators in registers
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) a[u] = init(V{}, i + u * W);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) {
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) add(a[u], s + k + u * W, k);
      if constexpr (!std::is_same_v<Ahead, NothingAhead>)
        if (k < ends) ahead(i + ends + k);
    }
    if constexpr (!std::is_same_v<Ahead, NothingAhead>)
      for (std::size_t k = n; k < ends; ++k) ahead(i + ends + k);
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) emit(i + u * W, a[u]);
  }
  for (; i + W <= len; i += W) {
    auto a = init(V{}, i);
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

// Two passes over every window, as sum_windows does one: a = init(zero, i), add(a, j, k)
// over the window, b = between(a), then add_again(b, j, k) over the window and emit(i, b).
// Both passes of a batch of windows run back to back, so what the first leaves for the
// second (a mean, say) stays in registers and the window's elements in the cache.
// beside(e) is called for each window end e in order, before its batch is emitted, one
// per step of the second pass: a chain of its own there overlaps the batch's sums.
template <simd::Vector V, std::size_t Unroll, class Init, class Add, class Between, class AddAgain, class Beside,
          class Emit>
[[gnu::always_inline]] inline void sum_windows_twice(std::size_t first_end, std::size_t len, std::size_t n, Init init,
                                                     Add add, Between between, AddAgain add_again, Beside beside,
                                                     Emit emit) {
  constexpr std::size_t W = simd::kWidth<V>;
  // The first pass of the U vectors of T from window end i, into b (between's results).
  const auto first_pass = [&]<std::size_t U, class T>(std::size_t i, T zero, auto* b) __attribute__((always_inline)) {
    using Acc = decltype(init(zero, i));
    Acc a[U];
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) a[u] = init(zero, i + u * simd::kWidth<T>);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k)
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) add(a[u], s + k + u * simd::kWidth<T>, k);
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) b[u] = between(a[u]);
  };
  // Its second pass, beside and emit.
  const auto second_pass = [&]<std::size_t U, class T>(std::size_t i, T, auto* b) __attribute__((always_inline)) {
    constexpr std::size_t ends = U * simd::kWidth<T>;
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) {
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) add_again(b[u], s + k + u * simd::kWidth<T>, k);
      if (k < ends) beside(i + k);
    }
    for (std::size_t k = n; k < ends; ++k) beside(i + k);
#pragma GCC unroll 8
    for (std::size_t u = 0; u < U; ++u) emit(i + u * simd::kWidth<T>, b[u]);
  };
  const auto batch = [&]<std::size_t U, class T>(std::size_t i, T zero) __attribute__((always_inline)) {
    decltype(between(init(zero, i))) b[U];
    first_pass.template operator()<U>(i, zero, b);
    second_pass.template operator()<U>(i, zero, b);
  };
  // Whole batches in a pipeline: the first pass of the next batch runs beside the second
  // pass of this one, twice the independent additions of either alone.
  constexpr std::size_t U = Unroll, ends = U * W;
  std::size_t i = first_end;
  if (i + 2 * ends <= len) {
    decltype(between(init(V{}, i))) b[U];
    first_pass.template operator()<U>(i, V{}, b);
    for (; i + 2 * ends <= len; i += ends) {
      const std::size_t next = i + ends;
      decltype(init(V{}, i)) a[U];
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) a[u] = init(V{}, next + u * W);
      const std::size_t s = i + 1 - n, s_next = next + 1 - n;
      for (std::size_t k = 0; k < n; ++k) {
#pragma GCC unroll 8
        for (std::size_t u = 0; u < U; ++u) {
          add_again(b[u], s + k + u * W, k);
          add(a[u], s_next + k + u * W, k);
        }
        if (k < ends) beside(i + k);
      }
      for (std::size_t k = n; k < ends; ++k) beside(i + k);
#pragma GCC unroll 8
      for (std::size_t u = 0; u < U; ++u) {
        emit(i + u * W, b[u]);
        b[u] = between(a[u]);
      }
    }
    second_pass.template operator()<U>(i, V{}, b);
    i += ends;
  }
  for (; i + Unroll * W <= len; i += Unroll * W) batch.template operator()<Unroll>(i, V{});
  for (; i + W <= len; i += W) batch.template operator()<1>(i, V{});
  for (; i < len; ++i) batch.template operator()<1>(i, 0.0);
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

// For every window end i from n - 1 on: the sum of the squared deviations of x's window
// from its mean (the window summed from its oldest element, divided by n), handed to
// emit(i, sum), for a vector of window ends at a time (sum then a V) and the last few one
// at a time (a double), in order; NaN anywhere in a window makes its sum NaN. beside(e)
// is called for each window end e in order, before the sum of e is emitted.
template <simd::Vector V, class Beside, class Emit>
[[gnu::always_inline]] inline void squared_deviation_windows(const double* x, std::size_t len, std::size_t n,
                                                             Beside beside, Emit emit) {
  const double nd = static_cast<double>(n);
  const auto add = [&](auto& sum, std::size_t j, std::size_t) { sum += simd::load(x + j, sum); };
  const auto add_square = [&](auto& s, std::size_t j, std::size_t) {
    // mean - x is exactly -(x - mean), with the same square; this order lets the
    // subtraction read x from memory.
    const auto d = s.a - simd::load(x + j, s.a);
    s.b += d * d;
  };
  const auto zero_sum = [](auto zero, std::size_t) { return zero; };
  if constexpr (simd::kWidth < V >> 2) {
    // Both passes of a batch back to back, the means kept in registers.
    sum_windows_twice<V, 4>(
        n - 1, len, n, zero_sum, add,
        [&](auto sum) {
          return Sums2<decltype(sum)>{sum / nd, decltype(sum){}};
        },
        add_square, beside, [&](std::size_t i, const auto& s) { emit(i, s.b); });
  } else {
    // The baseline's sixteen registers cannot hold enough windows of both passes at
    // once: a block of means first, then their deviations, with the block in the cache.
    constexpr std::size_t kBlock = 512;
    double means[kBlock];
    for (std::size_t first = n - 1; first < len; first += kBlock) {
      const std::size_t end = std::min(len, first + kBlock);
      sum_windows<V, 4>(first, end, n, zero_sum, add,
                        [&](std::size_t i, auto sum) { simd::store(means + (i - first), sum / nd); });
      sum_windows<V, 2>(
          first, end, n,
          [&](auto zero, std::size_t i) {
            return Sums2<decltype(zero)>{simd::load(means + (i - first), zero), zero};
          },
          add_square,
          [&](std::size_t i, const auto& s) {
            for (std::size_t e = i; e < i + simd::kWidth<std::remove_cvref_t<decltype(s.b)>>; ++e) beside(e);
            emit(i, s.b);
          });
    }
  }
}

// squared_deviation_windows with sma's carried sum of the same values (which hold no NaN
// for sma's run without gaps) worked out beside the windows' sums, so that its chain
// overlaps them: mid[i] = sma(x, n)[i] for i >= n - 1, written before emit(i, sums) reads
// it. Answers the carried sum after the last bar (NaN when a value was missing, and then
// mid is not sma's). With `other`, the carried sum of other.y (n of its values too) runs
// beside as a second chain into other.mid, its last sum into other.carried.
struct BesideChain {
  const double* y;
  double* mid;
  double carried;
};

template <simd::Vector V, class Emit>
[[gnu::always_inline]] inline double mean_beside_deviations(const double* x, std::size_t len, std::size_t n,
                                                            double* mid, Emit emit, BesideChain* other = nullptr) {
  const double nd = static_cast<double>(n);
  double sum = 0, sum2 = 0;
  for (std::size_t i = 0; i < n; ++i) sum += x[i];
  mid[n - 1] = sum / nd;
  if (other != nullptr) {
    for (std::size_t i = 0; i < n; ++i) sum2 += other->y[i];
    other->mid[n - 1] = sum2 / nd;
  }
  squared_deviation_windows<V>(
      x, len, n,
      [&](std::size_t e) {
        if (e < n) return;
        sum = (sum + x[e]) - x[e - n];
        mid[e] = sum / nd;
        if (other != nullptr) {
          sum2 = (sum2 + other->y[e]) - other->y[e - n];
          other->mid[e] = sum2 / nd;
        }
      },
      emit);
  if (other != nullptr) other->carried = sum2;
  return sum;
}

// Hands a vector of windows to f one lane at a time, for results with conditions:
// f(i + l, lane l of each field...) for each lane l, or f(i, fields...) for doubles.
template <class F, class T, class... Rest>
[[gnu::always_inline]] inline void each_lane(std::size_t i, F f, T first, Rest... rest) {
  if constexpr (std::is_same_v<T, double>) {
    f(i, first, rest...);
  } else {
    constexpr std::size_t W = simd::kWidth<T>;
    double lanes[1 + sizeof...(Rest)][W];
    std::size_t at = 0;
    simd::store(lanes[at++], first);
    ((simd::store(lanes[at++], rest)), ...);
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      for (std::size_t l = 0; l < W; ++l) f(i + l, lanes[K][l]...);
    }
    (std::make_index_sequence<1 + sizeof...(Rest)>{});
  }
}

}  // namespace quorvel::indicators
