#pragma once
// Appending long runs of text to an answer far larger than the caches, with stores that go
// straight to memory: the text is not read back here, and a store that missed the cache
// would first read the line it overwrites.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::indicators {

// Answers at least this long are worth writing past the caches.
inline constexpr std::size_t kStreamedAnswerBytes = std::size_t{8} << 20;

// Appends text[0, k) to out and answers k: the longest start of text that ends out on a
// 64-byte line, or 0 when text cannot reach that far. The lines wholly covered are
// written with streaming stores, finished (fenced) before the call returns. The caller
// keeps the rest for the next call, so that no line is partly streamed and partly
// written through the cache.
std::size_t append_streamed_lines(std::string& out, std::string_view text);

}  // namespace quorvel::indicators
