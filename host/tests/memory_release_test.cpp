// Memory freed after a large call goes back to the system soon, even when it lies below
// blocks still in use (where the allocator would keep it for the rest of the run).
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/memory_release.hpp"
#include "host/tests/resident_memory.hpp"

namespace quorvel::host {
namespace {

using quorvel::testing::resident_kb;

TEST(MemoryRelease, FreedMemoryBelowLiveBlocksIsGivenBackAfterALargeCall) {
#if defined(QUORVEL_SANITIZE)
  GTEST_SKIP() << "ASan's allocator replaces glibc's heap, whose release this measures";
#endif
  const long idle = resident_kb();
  constexpr std::size_t kBlocks = 256 * 1024, kBlockBytes = 256;  // 64 MiB in small blocks
  std::vector<char*> blocks(kBlocks);
  for (auto& b : blocks) {
    b = new char[kBlockBytes];
    for (std::size_t i = 0; i < kBlockBytes; i += 64) b[i] = 1;
  }
  char* pin = new char[kBlockBytes];  // keeps the heap's top where it is
  pin[0] = 1;
  for (auto* b : blocks) delete[] b;
  blocks = {};
  const long freed = resident_kb();
  ASSERT_GT(freed - idle, 48 * 1024) << "the allocator already gave the memory back by itself";

  release_memory_after(kLargeCallBytes - 1);  // a small call asks for nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(resident_kb() - idle, 48 * 1024);

  release_memory_after(kLargeCallBytes);
  long now = resident_kb();
  for (int i = 0; i < 100 && now - idle > 16 * 1024; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = resident_kb();
  }
  EXPECT_LT(now - idle, 16 * 1024) << "kB still held above idle after the release";
  delete[] pin;
}

}  // namespace
}  // namespace quorvel::host
