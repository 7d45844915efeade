#pragma once
// Scratch memory for one request's arrays and points. While a ScopedScratch is active on
// a thread, ScratchAllocator takes memory from its arena instead of the heap, and
// ScratchArena::reset() hands the same pages to the next request: a call touches fresh
// pages once instead of once per request. Every block carries a tag, so memory from
// either source can be released wherever it ends up.
//
// Rule: nothing allocated while an arena is active may be used after that arena is
// reset or destroyed. The engine keeps to it by activating an arena only around one
// request whose series are written out before the reset.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quorvel::indicators {

class ScratchArena {
public:
  ScratchArena() = default;
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

  void* allocate(std::size_t bytes);  // 64-byte aligned
  void reset();                       // keeps the blocks for reuse
  // reset(), then gives back blocks from the last one on until at most `bytes` are kept.
  void reset_keeping(std::size_t bytes);

private:
  struct FreeBlock {
    void operator()(std::byte* p) const noexcept;
  };
  using BlockData = std::unique_ptr<std::byte[], FreeBlock>;
  struct Block {
    BlockData data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  std::size_t current_ = 0, used_ = 0;
};

ScratchArena*& active_scratch();

class ScopedScratch {
public:
  explicit ScopedScratch(ScratchArena& a) : previous_(active_scratch()) { active_scratch() = &a; }
  ~ScopedScratch() { active_scratch() = previous_; }
  ScopedScratch(const ScopedScratch&) = delete;
  ScopedScratch& operator=(const ScopedScratch&) = delete;

private:
  ScratchArena* previous_;
};

namespace scratch_detail {
void* allocate(std::size_t bytes);
void release(void* p) noexcept;
}  // namespace scratch_detail

// Element types that a scratch vector leaves unset when it grows without a value given
// (resize(n), vector(n)): for buffers whose every element is written before it is read.
template <class T>
inline constexpr bool kLeftUnset = false;

template <class T>
struct ScratchAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  ScratchAllocator() = default;
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(scratch_detail::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { scratch_detail::release(p); }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    if constexpr (sizeof...(A) == 0 && kLeftUnset<U>) return;
    else ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const ScratchAllocator<U>&) const {
    return true;
  }
};

template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace quorvel::indicators
