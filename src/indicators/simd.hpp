#pragma once
// Doubles side by side, for kernels that run several windows or bars at once. The lanes
// do exactly what one double would (IEEE add, subtract, multiply, divide, square root,
// comparisons and selections, each correctly rounded), so a lane's result is bit for bit
// the scalar one. The build forbids contraction (-ffp-contract=off), so no multiply and
// add are ever fused, in any instruction set.
//
// A kernel is built three times, for AVX-512 (F, DQ, VL, BW), for AVX2 and for the x86-64
// baseline (QUORVEL_KERNEL_VERSIONS), and each call runs the best version the processor
// has, so the program runs on any x86-64. The baseline and AVX2 builds work on vectors
// exactly as wide as their registers (two doubles, four): a wider vector than the
// registers is split by the compiler and kept on the stack, which costs more than it
// gains. The AVX-512 build works on four lanes too, in its 32 registers: code after
// eight-lane arithmetic ran slower (CHOP's log loop after an eight-lane division, by
// 15 %; most likely the lower clock of wide arithmetic), eight-lane loads sliding along a
// window split a cache line on 7 loads in 8 (four lanes: 3 in 8), and selects of eight
// lanes that feed further comparisons are lowered to scalar code; four lanes gave the
// faster whole answer.
// Kernels written for eight lanes there (AROON's scan, ADX's directional index) name
// their types themselves. Tests lower the version in use to compare all three.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quorvel::indicators::simd {

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

// A lane type: a double or one of the vectors.
template <class T>
concept Lanes = std::is_same_v<T, double> || std::is_same_v<T, V2> || std::is_same_v<T, V4> || std::is_same_v<T, V8>;
template <class T>
concept Vector = Lanes<T> && !std::is_same_v<T, double>;

// Doubles in a lane type.
template <Lanes T>
inline constexpr std::size_t kWidth = sizeof(T) / sizeof(double);

// The integers of a comparison of vectors (all bits set for true).
template <Vector V>
using Mask = decltype(V{} < V{});

enum class Isa : int { baseline, avx2, avx512 };

// The best version this processor runs.
Isa best_isa() noexcept;
// The version kernels run: the best one unless lowered.
Isa isa_in_use() noexcept;
// Runs kernels with at most `isa` (never above the best one) while it lives; for tests.
class ScopedIsa {
public:
  explicit ScopedIsa(Isa isa);
  ~ScopedIsa();
  ScopedIsa(const ScopedIsa&) = delete;
  ScopedIsa& operator=(const ScopedIsa&) = delete;

private:
  Isa previous_;
};

#define QUORVEL_AVX2_TARGET gnu::target("avx2")
#define QUORVEL_AVX512_TARGET gnu::target("avx512f,avx512dq,avx512vl,avx512bw")

// Defines `name` params as three builds of `name##_body<V>` args (an always-inline
// function template over the build's vector type V, holding the kernel) and a call of
// the one in use. Each build stays a function of its own, so that its machine code can
// be read (bench/stack_traffic.py).
#define QUORVEL_KERNEL_VERSIONS(name, params, args)                                                                  \
  [[gnu::flatten, gnu::noinline]] void name##_baseline params { name##_body<::quorvel::indicators::simd::V2> args; } \
  [[QUORVEL_AVX2_TARGET, gnu::flatten, gnu::noinline]] void name##_avx2 params {                                     \
    name##_body<::quorvel::indicators::simd::V4> args;                                                               \
  }                                                                                                                  \
  [[QUORVEL_AVX512_TARGET, gnu::flatten, gnu::noinline]] void name##_avx512 params {                                 \
    name##_body<::quorvel::indicators::simd::V4> args;                                                               \
  }                                                                                                                  \
  void name params {                                                                                                 \
    switch (::quorvel::indicators::simd::isa_in_use()) {                                                             \
      case ::quorvel::indicators::simd::Isa::avx512: return name##_avx512 args;                                      \
      case ::quorvel::indicators::simd::Isa::avx2: return name##_avx2 args;                                          \
      default: return name##_baseline args;                                                                          \
    }                                                                                                                \
  }

// Loads and stores, unaligned; the overloads on double let one generic body serve both.
template <Vector V>
[[gnu::always_inline]] inline V load(const double* p, V) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline double load(const double* p, double) { return *p; }
template <Vector V>
[[gnu::always_inline]] inline void store(double* p, V v) {
  std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline void store(double* p, double v) { *p = v; }

template <Vector V>
[[gnu::always_inline]] inline V splat(double x, V) {
  return V{} + x;
}
[[gnu::always_inline]] inline double splat(double x, double) { return x; }

// 0, 1, 2 ... in the lanes.
template <Vector V>
[[gnu::always_inline]] inline V iota() {
  V v;
  for (std::size_t l = 0; l < kWidth<V>; ++l) v[l] = static_cast<double>(l);
  return v;
}

// |x|: the sign bit cleared, as fabs does.
template <Vector V>
[[gnu::always_inline]] inline V abs(V x) {
  using M = Mask<V>;
  return reinterpret_cast<V>(reinterpret_cast<M>(x) & ~(M{} + (1LL << 63)));
}
[[gnu::always_inline]] inline double abs(double x) { return __builtin_fabs(x); }

// b when a < b, else a (std::max: a NaN b keeps a).
template <Lanes T>
[[gnu::always_inline]] inline T max(T a, T b) {
  return a < b ? b : a;
}

// Correctly rounded square roots (IEEE: the same bits from any width), one instruction
// per vector. The wider ones are written as the instruction itself: an intrinsic would
// need a target of its own, which the kernels' lambdas lack, and they are only ever
// inlined into the builds that have the registers.
[[gnu::always_inline]] inline V2 sqrt(V2 x) { return __builtin_ia32_sqrtpd(x); }
[[gnu::always_inline]] inline V4 sqrt(V4 x) {
  V4 r;
  asm("vsqrtpd %1, %0" : "=x"(r) : "x"(x));
  return r;
}
[[gnu::always_inline]] inline V8 sqrt(V8 x) {
  V8 r;
  asm("vsqrtpd %1, %0" : "=v"(r) : "v"(x));
  return r;
}
[[gnu::always_inline]] inline double sqrt(double x) { return __builtin_ia32_sqrtpd(V2{x, x})[0]; }

// True when every lane of a comparison holds.
template <class M>
[[gnu::always_inline]] inline bool all_of(M m) {
  long long all = -1;
#pragma GCC unroll 8
  for (std::size_t l = 0; l < sizeof(M) / sizeof(long long); ++l) all &= m[l];
  return all != 0;
}

// True when p starts a whole vector of V in memory (a store there never splits a cache
// line in a 64-byte aligned array).
template <Vector V>
[[gnu::always_inline]] inline bool starts_vector(const double* p) {
  return (reinterpret_cast<std::uintptr_t>(p) & (sizeof(V) - 1)) == 0;
}

// out[i] = f(zero, i) for i in [first, last), a vector of V at a time (over a long range,
// from the first aligned element of out on; a short one is left as it comes, for callers
// that map a block at a time): f is generic over the lane type (double, or V for the bars
// i ... i + kWidth<V> - 1), which it receives as `zero`.
template <Vector V, class F>
[[gnu::always_inline]] inline void map_lanes(std::size_t first, std::size_t last, double* out, F f) {
  constexpr std::size_t W = kWidth<V>;
  std::size_t i = first;
  if (last > first && last - first >= 32 * W)
    for (; !starts_vector<V>(out + i); ++i) out[i] = f(0.0, i);
  for (; i + W <= last; i += W) store(out + i, f(V{}, i));
  for (; i < last; ++i) out[i] = f(0.0, i);
}

// round(x), half away from zero, lane by lane: bit for bit std::round (and
// round_half_away of series.hpp); lanes of 2^52 and above, infinities and NaN unchanged.
template <Vector V>
[[gnu::always_inline]] inline V round_half_away(V x) {
  using M = Mask<V>;
  const V a = abs(x);
  const V two52 = V{} + 4503599627370496.0;
  V t = (a + two52) - two52;  // a rounded to an integer, ties to even
  t = t > a ? t - 1.0 : t;    // floor(a)
  const V r = t + (a - t >= 0.5 ? V{} + 1.0 : V{});
  const V signed_r = reinterpret_cast<V>(reinterpret_cast<M>(r) | (reinterpret_cast<M>(x) & (M{} + (1LL << 63))));
  return a < two52 ? signed_r : x;
}

}  // namespace quorvel::indicators::simd
