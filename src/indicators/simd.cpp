/*
 * Detects the processor's best instruction set once and keeps the kernels' choice in one atomic
 * shared by all threads, which ScopedIsa swaps and later restores.
 */
#include "indicators/simd.hpp"

#include <atomic>

namespace quorvel::indicators::simd {
namespace {

std::atomic<Isa>& in_use() {
  static std::atomic<Isa> isa{best_isa()};
  return isa;
}

}  // namespace

Isa best_isa() noexcept {
  static const Isa best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw"))
      return Isa::avx512;
    if (__builtin_cpu_supports("avx2")) return Isa::avx2;
    return Isa::baseline;
  }();
  return best;
}

Isa isa_in_use() noexcept { return in_use().load(std::memory_order_relaxed); }

ScopedIsa::ScopedIsa(Isa isa) : previous_(isa_in_use()) {
  // The enum's order makes this a minimum: avx512 asked for on an AVX2 processor stores avx2.
  in_use().store(static_cast<int>(isa) < static_cast<int>(best_isa()) ? isa : best_isa());
}

ScopedIsa::~ScopedIsa() { in_use().store(previous_); }

}  // namespace quorvel::indicators::simd
