#pragma once
// Gives memory back to the system after large calls. A large call frame, its parsed
// arguments and its answer are freed into the allocator's arenas, and glibc hands freed
// memory back on its own only from the top of the main heap: without help the process
// keeps the peak of its largest calls for the rest of the run. The shells report each
// large call once it has been answered; a second after the last one, the free memory of
// every arena is released (malloc_trim).

#include <cstddef>

namespace quorvel::host {

// The allocator settings of the process, set once at start before any thread: blocks of
// 1 MiB and more (answers, call frames, candle and point arrays) are mapped on their own
// and unmapped when freed. glibc's default raises that threshold to the largest block
// freed so far (up to 32 MiB), after which every large answer is carved from a thread's
// arena, whose top it then keeps (malloc_trim does not shrink the top of a thread's
// arena). free() hands back the top of an arena once it passes 32 MiB, not again and
// again while a large parsed call is torn down; the release below does the rest.
inline constexpr std::size_t kOwnMappingBytes = 1u << 20;
inline constexpr std::size_t kTrimOnFreeBytes = 32u << 20;
void set_process_memory_policy();

// Calls that held at least this much (frame plus answer) ask for a release.
inline constexpr std::size_t kLargeCallBytes = 1u << 20;

// Asks for a release soon when transient_bytes >= kLargeCallBytes; never blocks.
void release_memory_after(std::size_t transient_bytes);

// Releases at once (what the background release does); true when memory was given back.
bool release_free_memory();

// Run by every release before the allocator's own: parts that keep memory for reuse give
// it back. Adding the same hook again changes nothing.
void add_memory_release_hook(void (*hook)());

}  // namespace quorvel::host
