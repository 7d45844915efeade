#pragma once
// Eight doubles side by side, for kernels that run several windows or bars at once. The
// lanes do exactly what one double would (IEEE add, subtract, multiply, divide, square
// root, comparisons and selections, each correctly rounded), so a lane's result is bit
// for bit the scalar one. The build forbids contraction (-ffp-contract=off), so no
// multiply and add are ever fused, in any instruction set.
//
// A kernel is built three times, for AVX-512 (F, DQ, VL, BW), for AVX2 and for the x86-64
// baseline (QUORVEL_KERNEL_VERSIONS), and each call runs the best version the processor has, so
// the program runs on any x86-64; the eight lanes become one, two or four registers.
// Tests lower the version in use to compare all three.

#include <cstddef>
#include <cstring>

namespace quorvel::indicators::simd {

using V8 = double __attribute__((vector_size(64)));
inline constexpr std::size_t kLanes = 8;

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

// Defines `name` params as three builds of `name##_body` args (an always-inline function
// holding the kernel) and a call of the one in use.
#define QUORVEL_KERNEL_VERSIONS(name, params, args)                                                   \
  [[gnu::flatten]] void name##_baseline params { name##_body args; }                                  \
  [[gnu::target("avx2"), gnu::flatten]] void name##_avx2 params { name##_body args; }                 \
  [[gnu::target("avx512f,avx512dq,avx512vl,avx512bw"), gnu::flatten]] void name##_avx512 params { name##_body args; } \
  void name params {                                                                                  \
    switch (::quorvel::indicators::simd::isa_in_use()) {                                              \
      case ::quorvel::indicators::simd::Isa::avx512: return name##_avx512 args;                       \
      case ::quorvel::indicators::simd::Isa::avx2: return name##_avx2 args;                           \
      default: return name##_baseline args;                                                           \
    }                                                                                                 \
  }

// Loads and stores, unaligned; the overloads on double let one generic body serve both.
[[gnu::always_inline]] inline V8 load(const double* p, V8) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline double load(const double* p, double) { return *p; }
[[gnu::always_inline]] inline void store(double* p, V8 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void store(double* p, double v) { *p = v; }

[[gnu::always_inline]] inline V8 splat(double x, V8) { return V8{} + x; }
[[gnu::always_inline]] inline double splat(double x, double) { return x; }

// |x|: the sign bit cleared, as fabs does.
[[gnu::always_inline]] inline V8 abs(V8 x) {
  using I8 = long long __attribute__((vector_size(64)));
  return reinterpret_cast<V8>(reinterpret_cast<I8>(x) & ~(I8{} + (1LL << 63)));
}
[[gnu::always_inline]] inline double abs(double x) { return __builtin_fabs(x); }

// b when a < b, else a (std::max: a NaN b keeps a).
[[gnu::always_inline]] inline V8 max(V8 a, V8 b) { return a < b ? b : a; }
[[gnu::always_inline]] inline double max(double a, double b) { return a < b ? b : a; }

// Correctly rounded square roots, two lanes per baseline instruction.
[[gnu::always_inline]] inline V8 sqrt(V8 x) {
  using V2 = double __attribute__((vector_size(16)));
  V2 part[4];
  std::memcpy(part, &x, sizeof x);
  for (V2& p : part) p = __builtin_ia32_sqrtpd(p);
  std::memcpy(&x, part, sizeof x);
  return x;
}
[[gnu::always_inline]] inline double sqrt(double x) {
  using V2 = double __attribute__((vector_size(16)));
  return __builtin_ia32_sqrtpd(V2{x, x})[0];
}

// out[i] = f(zero, i) for i in [first, last), eight at a time: f is generic over the lane
// type (double, or V8 for the bars i ... i + 7), which it receives as `zero`.
template <class F>
[[gnu::always_inline]] inline void map_lanes(std::size_t first, std::size_t last, double* out, F f) {
  std::size_t i = first;
  for (; i + kLanes <= last; i += kLanes) store(out + i, f(V8{}, i));
  for (; i < last; ++i) out[i] = f(0.0, i);
}

// round(x), half away from zero, lane by lane: bit for bit std::round (and
// round_half_away of series.hpp); lanes of 2^52 and above, infinities and NaN unchanged.
[[gnu::always_inline]] inline V8 round_half_away(V8 x) {
  using I8 = long long __attribute__((vector_size(64)));
  const V8 a = abs(x);
  const V8 two52 = V8{} + 4503599627370496.0;
  V8 t = (a + two52) - two52;    // a rounded to an integer, ties to even
  t = t > a ? t - 1.0 : t;        // floor(a)
  const V8 r = t + (a - t >= 0.5 ? V8{} + 1.0 : V8{});
  const V8 signed_r = reinterpret_cast<V8>(reinterpret_cast<I8>(r) | (reinterpret_cast<I8>(x) & (I8{} + (1LL << 63))));
  return a < two52 ? signed_r : x;
}

}  // namespace quorvel::indicators::simd
