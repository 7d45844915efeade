#pragma once
// One drawing's request for statistics of the bars it covers.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

struct DrawingAnalyticsRequest {
  std::string id;       // the drawing's id, echoed
  std::string kind;     // "frvp", "anchored_vp", "anchored_vwap"; others get no statistics
  std::int64_t t1 = 0;  // Unix seconds, compared with Candle::time
  std::optional<std::int64_t> t2;
  std::optional<std::uint64_t> num_bins;  // price rows of a profile, clamped when used
};

}  // namespace quorvel
