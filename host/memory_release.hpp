#pragma once
// Gives memory back to the system after large calls. A large call frame, its parsed
// arguments and its answer are freed into the allocator's arenas, and glibc hands freed
// memory back on its own only from the top of the main heap: without help the process
// keeps the peak of its largest calls for the rest of the run. The shells report each
// large call once it has been answered; shortly after the last one, when calls have
// stopped for a moment, the free memory of every arena is released (malloc_trim).

#include <cstddef>

namespace quorvel::host {

// Calls that held at least this much (frame plus answer) ask for a release.
inline constexpr std::size_t kLargeCallBytes = 1u << 20;

// Asks for a release soon when transient_bytes >= kLargeCallBytes; never blocks.
void release_memory_after(std::size_t transient_bytes);

// Releases at once (what the background release does); true when memory was given back.
bool release_free_memory();

}  // namespace quorvel::host
