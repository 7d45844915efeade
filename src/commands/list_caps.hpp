#pragma once
// Lists whose length is bounded by what they hold. A list far longer than any real use
// is refused before it is decoded or stored, with a text the user can read: one call
// must not hold the window's thread for seconds, nor swell every later answer.

#include <cstddef>
#include <string_view>

#include "json/json_decode.hpp"

namespace quorvel {

inline constexpr std::size_t kMaxFavoriteTools = 1'000;     // there are 62 drawing tools
inline constexpr std::size_t kMaxWatchlistItems = 50'000;   // every instrument of every market
inline constexpr std::size_t kMaxDrawingsPerCall = 10'000;  // drawings of one symbol
inline constexpr std::size_t kMaxDrawingPoints = 10'000;    // points of one drawing

// Throws ArgError "{what}过多：最多 {cap} 个，收到 {n} 个" when v is an array longer than
// cap; anything else is left to the decoder.
void check_list_cap(const decode::Json& v, std::size_t cap, std::string_view what);

}  // namespace quorvel
