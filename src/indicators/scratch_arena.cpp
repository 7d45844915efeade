/*
 * Hands out aligned memory by moving an offset through a list of growing blocks, or from the heap
 * when the thread has no active arena. A tag in the header before each payload tells release()
 * which source it came from.
 */
#include "indicators/scratch_arena.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quorvel::indicators {
namespace {

// Payloads start on a cache line, so that a kernel's widest stores into an array's
// aligned elements never split one; the tag opens the header before it.
constexpr std::size_t kAlign = 64, kHeader = kAlign;
constexpr std::uint64_t kFromArena = 0x61726e61'61726e61, kFromHeap = 0x68656170'68656170;
constexpr std::size_t kMinBlock = std::size_t{1} << 20;

std::size_t round_up(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

void ScratchArena::FreeBlock::operator()(std::byte* p) const noexcept {
  ::operator delete[](p, std::align_val_t{kAlign});
}

void* ScratchArena::allocate(std::size_t bytes) {
  bytes = round_up(bytes);
  // The rest of a block too full for this request stays unused until a reset; blocks kept by one
  // are tried before adding another.
  while (current_ < blocks_.size() && blocks_[current_].size - used_ < bytes) {
    ++current_;
    used_ = 0;
  }
  if (current_ == blocks_.size()) {
    const std::size_t last = blocks_.empty() ? 0 : blocks_.back().size;
    // After a 1 MiB block, a small request adds 2 MiB and one of 3 MiB adds 3.
    const std::size_t size = std::max({bytes, kMinBlock, 2 * last});
    blocks_.push_back(
        Block{BlockData(static_cast<std::byte*>(::operator new[](size, std::align_val_t{kAlign}))), size});
    used_ = 0;
  }
  void* p = blocks_[current_].data.get() + used_;
  used_ += bytes;
  return p;
}

void ScratchArena::reset() {
  current_ = 0;
  used_ = 0;
}

void ScratchArena::reset_keeping(std::size_t bytes) {
  reset();
  std::size_t kept = 0;
  for (const Block& b : blocks_) kept += b.size;
  // Each block is at least twice the one before, so the largest go first: of 1, 2 and 4 MiB with a
  // limit of 3, the 4 goes.
  while (!blocks_.empty() && kept > bytes) {
    kept -= blocks_.back().size;
    blocks_.pop_back();
  }
}

ScratchArena*& active_scratch() {
  thread_local ScratchArena* arena = nullptr;
  return arena;
}

namespace scratch_detail {

void* allocate(std::size_t bytes) {
  ScratchArena* arena = active_scratch();
  auto* base = static_cast<std::byte*>(arena != nullptr ? arena->allocate(bytes + kHeader)
                                                        : ::operator new (bytes + kHeader, std::align_val_t{kAlign}));
  const std::uint64_t tag = arena != nullptr ? kFromArena : kFromHeap;
  std::memcpy(base, &tag, sizeof tag);
  return base + kHeader;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  auto* base = static_cast<std::byte*>(p) - kHeader;
  std::uint64_t tag;
  std::memcpy(&tag, base, sizeof tag);
  // Arena memory is left alone: its space returns with the reset.
  if (tag == kFromHeap) ::operator delete (base, std::align_val_t{kAlign});
}

}  // namespace scratch_detail
}  // namespace quorvel::indicators
